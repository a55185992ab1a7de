import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({
  fetchMerchantProfile: vi.fn(),
  fetchFavoriteDrivers: vi.fn(async () => []),
}));
vi.mock("../core/api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../core/api")>()),
  ...api,
}));
vi.mock("../core/pictures", async () => (await import("../test/fakePictures")).fakePicturesModule);
vi.mock("../core/session", async () => {
  const { createFakeSessionStore } = await import("../test/fakeSession");
  return { useSessionStore: createFakeSessionStore({ hydrated: true }) };
});

import { I18nProvider } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { DesktopHome } from "./DesktopHome";

let shell: FakeShell;
const logout = vi.fn(async () => {});

async function renderHome() {
  render(
    <I18nProvider>
      <DesktopHome />
    </I18nProvider>,
  );
  await act(async () => {});
  return userEvent.setup({ delay: null });
}

const user = () => useSessionStore.getState().user as Record<string, unknown> | null;

beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell("main");
  api.fetchMerchantProfile.mockReset();
  api.fetchMerchantProfile.mockResolvedValue({ logoUrl: "https://m/new.png", preparationTimeOptionsMinutes: [] });
  logout.mockClear();
  useSessionStore.setState({
    token: "tok",
    user: { id: "u1", name: "Pâtisserie El Yasmine", logoUrl: "https://m/old.png" } as never,
    logout,
  });
});

describe("DesktopHome", () => {
  it("greets the merchant and refreshes its own logo from the profile", async () => {
    await renderHome();
    expect(screen.getByRole("heading", { name: "Pâtisserie El Yasmine" })).toBeTruthy();
    expect(document.querySelector(".eyebrow")!.textContent).toBe("Bonjour,");
    expect(user()?.logoUrl).toBe("https://m/new.png");
    expect(document.querySelector(".merchant-logo")!.getAttribute("src")).toBe("picture:https://m/new.png");
  });

  it.each([
    ["a profile without a logo clears it", { logoUrl: null }, null],
    ["a failed profile keeps the old one", new Error("offline"), "https://m/old.png"],
  ])("%s", async (_name, reply, logoUrl) => {
    if (reply instanceof Error) api.fetchMerchantProfile.mockRejectedValue(reply);
    else api.fetchMerchantProfile.mockResolvedValue(reply);
    await renderHome();
    expect(user()?.logoUrl).toBe(logoUrl);
  });

  it("the action cards open the floating panels and change nothing here", async () => {
    const u = await renderHome();
    await u.click(screen.getByRole("button", { name: /Nouvelle livraison/ }));
    await u.click(screen.getByRole("button", { name: /Commandes actives/ }));
    expect(shell.commandNames().filter((name) => !name.startsWith("plugin:"))).toEqual(["show_create", "show_active"]);
  });

  it("the drawer opens the about dialog, switches the language and signs out without asking", async () => {
    const confirm = vi.spyOn(window, "confirm");
    useSessionStore.setState({ user: { id: "u1", name: "Y", operator: { name: "Sahel Express" } } as never });
    const u = await renderHome();
    await u.click(screen.getByRole("button", { name: "Position" }));
    await u.click(screen.getByRole("button", { name: "À propos de Sahel Express" }));
    expect(document.querySelector(".side-drawer")).toBeNull();
    expect(document.querySelector(".about-modal")).not.toBeNull();
    await u.click(screen.getByRole("button", { name: "Fermer" }));
    expect(document.querySelector(".about-modal")).toBeNull();
    await u.click(screen.getByRole("button", { name: "Position" }));
    await u.click(screen.getByRole("button", { name: "العربية" }));
    expect(screen.getByRole("button", { name: "تسجيل الخروج" })).toBeTruthy();
    await u.click(screen.getByRole("button", { name: "تسجيل الخروج" }));
    expect(logout).toHaveBeenCalledTimes(1);
    expect(confirm).not.toHaveBeenCalled();
  });
});
