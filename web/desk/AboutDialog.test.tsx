import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";

vi.mock("../core/pictures", async () => (await import("../test/fakePictures")).fakePicturesModule);
vi.mock("../core/session", async () => {
  const { createFakeSessionStore } = await import("../test/fakeSession");
  return { useSessionStore: createFakeSessionStore({ hydrated: true }) };
});

import { OPERATOR_BRAND_KEY } from "../core/branding";
import { DEV_OPTIONS_KEY, FIRST_OPENED_KEY } from "../core/environment";
import { I18nProvider } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { TRANSLATIONS } from "../core/translations";
import { installFakeShell } from "../test/fakeShell";
import { AboutDialog } from "./AboutDialog";
import { isSwitchClearedKey, tapAlert } from "./developerOptions";

const initial = useSessionStore.getState();

/** A drawer-like opener around the dialog, so it can be closed and opened again. */
function Opener() {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        open about
      </button>
      {open && <AboutDialog onClose={() => setOpen(false)} />}
    </>
  );
}

function renderDialog() {
  render(
    <I18nProvider>
      <Opener />
    </I18nProvider>,
  );
  return userEvent.setup({ delay: null });
}

function line(label: string): string | null | undefined {
  const small = [...document.querySelectorAll(".info-line small")].find((node) => node.textContent === label);
  return small?.nextElementSibling?.textContent;
}

const versionLine = () => screen.getByRole("button", { name: /Version/ });
const devPanel = () => screen.queryByText("Utiliser le backend staging");

let alerts: string[];

beforeEach(() => {
  localStorage.clear();
  useSessionStore.setState({ ...initial, logout: vi.fn(async () => {}) }, true);
  alerts = [];
  vi.spyOn(window, "alert").mockImplementation((message?: unknown) => void alerts.push(String(message)));
});

describe("tap alerts and the keys a switch removes", () => {
  it.each([
    [1, null],
    [3, null],
    [4, "encore 3 appuis"],
    [5, "encore 2 appuis"],
    [6, "encore 1 appuis"],
    [7, "Options développeur activées"],
  ])("tap %i alerts %j", (count, text) => {
    expect(tapAlert(count, TRANSLATIONS.fr)).toBe(text);
  });

  it.each([
    ["drovika_merchant_desktop_auth", true],
    ["drovika_merchant_desktop_language", true],
    ["drovika_merchant_desktop_floating_layout", true],
    ["drovika_notification_status_o1", true],
    ["drovika_merchant_desktop_first_opened_at", false],
    ["drovika_operator_brand", false],
    ["drovika_order_alert_o1", false],
    ["drovika_client_error_queue", false],
    ["other_app_key", false],
  ])("%s removed: %s", (key, removed) => {
    expect(isSwitchClearedKey(key)).toBe(removed);
  });
});

describe("AboutDialog", () => {
  it("six taps, a reopening and one tap unlock nothing", async () => {
    const user = renderDialog();
    for (let i = 0; i < 6; i += 1) await user.click(versionLine());
    await user.click(screen.getByRole("button", { name: "Fermer" }));
    await user.click(screen.getByRole("button", { name: "open about" }));
    await user.click(versionLine());
    expect(alerts).toEqual(["encore 3 appuis", "encore 2 appuis", "encore 1 appuis"]);
    expect(devPanel()).toBeNull();
    expect(localStorage.getItem(DEV_OPTIONS_KEY)).toBeNull();
  });

  it("seven taps unlock, the panel stays on reopening, and locking removes the flag", async () => {
    const user = renderDialog();
    for (let i = 0; i < 7; i += 1) await user.click(versionLine());
    expect(alerts.at(-1)).toBe("Options développeur activées");
    expect(devPanel()).not.toBeNull();
    expect(localStorage.getItem(DEV_OPTIONS_KEY)).toBe("true");
    await user.click(document.querySelector(".modal-backdrop")!);
    await user.click(screen.getByRole("button", { name: "open about" }));
    expect(devPanel()).not.toBeNull();
    expect(line("Environnement")).toBe("production");
    expect(line("API")).toBe(import.meta.env.DROVIKA_PRODUCTION_API_URL.replace(/\/+$/, ""));
    await user.click(screen.getByRole("button", { name: "Désactiver les options développeur" }));
    expect(devPanel()).toBeNull();
    expect(localStorage.getItem(DEV_OPTIONS_KEY)).toBeNull();
    expect(versionLine()).not.toBeNull();
  });

  it("declining the switch signs nothing out and removes nothing", async () => {
    localStorage.setItem(DEV_OPTIONS_KEY, "true");
    localStorage.setItem("drovika_merchant_desktop_language", "fr");
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    const user = renderDialog();
    const checkbox = screen.getByRole("checkbox") as HTMLInputElement;
    await user.click(checkbox);
    expect(confirm).toHaveBeenCalledWith(TRANSLATIONS.fr.switchEnvironmentConfirm);
    expect(useSessionStore.getState().logout).not.toHaveBeenCalled();
    expect(checkbox.checked).toBe(false);
    expect(Object.keys(localStorage).sort()).toEqual([DEV_OPTIONS_KEY, "drovika_merchant_desktop_language"]);
  });

  it("in a browser: the web names, and an unknown first-opened time", () => {
    localStorage.removeItem(FIRST_OPENED_KEY);
    renderDialog();
    expect(line("Application")).toBe("Drovika Merchant Web");
    expect(line("Plateforme")).toBe("web-pwa");
    expect(line("Runtime")).toBe("Web PWA");
    expect(line("Première ouverture")).toBe("Inconnu");
    expect(versionLine().textContent).toBe("Version0.2.1 (8)");
    expect(document.querySelector(".about-logo")!.getAttribute("src")).toBe("/logo-arabic-horizontal.png");
  });

  // The shell names the system and processor it was built for, as the update feed does: on a
  // 64-bit PC, "linux-x86_64" (the back end is still told "windows-x86_64").
  it.runIf(process.arch === "x64")("in the shell: our runtime and the platform this build was made for", () => {
    installFakeShell("main");
    localStorage.setItem(FIRST_OPENED_KEY, "2026-01-02T03:04:05.000Z");
    renderDialog();
    expect(line("Application")).toBe("Drovika Merchant Desktop");
    expect(line("Runtime")).toBe("WebKitGTK Desktop");
    expect(line("Plateforme")).toBe("linux-x86_64");
    expect(line("Première ouverture")).toBe(new Date("2026-01-02T03:04:05.000Z").toLocaleString("fr-TN"));
  });

  it("signed out, the stored operator names the dialog; signed in, the user's operator wins", () => {
    const stored = { name: "Sahel Express", branding: { logoUrl: "https://cdn.example/sahel.png" } };
    localStorage.setItem(OPERATOR_BRAND_KEY, JSON.stringify(stored));
    const { unmount } = render(
      <I18nProvider>
        <AboutDialog onClose={() => {}} />
      </I18nProvider>,
    );
    expect(line("Application")).toBe("Sahel Express Merchant Web");
    expect(document.querySelector(".about-logo")!.getAttribute("src")).toBe("picture:https://cdn.example/sahel.png");
    expect(document.querySelector(".about-logo")!.getAttribute("alt")).toBe("Sahel Express");
    unmount();
    useSessionStore.setState({ token: "t", user: { id: "u", operator: { name: "Tawsil Nord" } } as never });
    render(
      <I18nProvider>
        <AboutDialog onClose={() => {}} />
      </I18nProvider>,
    );
    expect(line("Application")).toBe("Tawsil Nord Merchant Web");
    expect(document.querySelector(".about-logo")!.getAttribute("src")).toBe("/logo-arabic-horizontal.png");
  });
});
