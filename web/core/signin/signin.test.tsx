import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { AxiosError, AxiosHeaders, type AxiosResponse } from "axios";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ReactElement } from "react";

const env = vi.hoisted(() => ({ value: "production" as "production" | "staging" }));
vi.mock("../environment", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../environment")>()),
  getEnvironment: () => env.value,
}));

const api = vi.hoisted(() => ({ post: vi.fn(async (_path: string, _body?: unknown): Promise<unknown> => ({ data: {} })) }));
vi.mock("../api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api")>()),
  apiClient: { post: api.post },
}));

vi.mock("../pictures", async () => (await import("../../test/fakePictures")).fakePicturesModule);
vi.mock("../session", async () => {
  const { createFakeSessionStore } = await import("../../test/fakeSession");
  return { useSessionStore: createFakeSessionStore({ hydrated: true }) };
});

import { ReplyError } from "../api";
import { FeaturePiecesProvider } from "../featurePieces";
import { I18nProvider } from "../i18n";
import { OPERATOR_BRAND_KEY } from "../branding";
import { useSessionStore } from "../session";
import { BrandBlock } from "./BrandBlock";
import { ChangePasswordScreen } from "./ChangePasswordScreen";
import { LoginScreen } from "./LoginScreen";
import { StagingBanner } from "./StagingBanner";

const initial = useSessionStore.getState();

function renderUi(element: ReactElement) {
  return render(<I18nProvider>{element}</I18nProvider>);
}

function httpFailure(status: number, body?: unknown, message = `Request failed with status code ${status}`) {
  const config = { headers: new AxiosHeaders(), url: "/auth/login" };
  const response = { status, statusText: "", data: body, headers: {}, config } as AxiosResponse;
  return new AxiosError(message, "ERR_BAD_REQUEST", config, {}, response);
}

const field = {
  phone: () => screen.getByLabelText("Numéro de téléphone") as HTMLInputElement,
  password: () => screen.getByLabelText("Mot de passe") as HTMLInputElement,
  submit: () => screen.getByRole("button", { name: /^Connexion/ }) as HTMLButtonElement,
};

beforeEach(() => {
  localStorage.clear();
  env.value = "production";
  api.post.mockReset();
  api.post.mockResolvedValue({ data: {} });
  useSessionStore.setState({ ...initial, login: vi.fn(async () => {}), logout: vi.fn(initial.logout), updateUser: vi.fn(initial.updateUser) }, true);
});

describe("LoginScreen", () => {
  it("focuses the phone field and keeps both credential fields left to right", () => {
    renderUi(<LoginScreen />);
    expect(document.activeElement).toBe(field.phone());
    for (const input of [field.phone(), field.password()]) {
      expect(input.className).toBe("credential-input");
      expect(input.getAttribute("dir")).toBe("ltr");
    }
    expect(field.password().type).toBe("password");
  });

  it.each([
    ["", "", true],
    ["22123456", "", true],
    ["", "secret", true],
    ["   ", "secret", false],
    ["22123456", "secret", false],
  ])("phone %j and password %j: disabled %s", async (phone, password, disabled) => {
    renderUi(<LoginScreen />);
    const user = userEvent.setup();
    if (phone) await user.type(field.phone(), phone);
    if (password) await user.type(field.password(), password);
    expect(field.submit().disabled).toBe(disabled);
  });

  it("sends the phone trimmed and the password exactly as typed", async () => {
    renderUi(<LoginScreen />);
    const user = userEvent.setup();
    await user.type(field.phone(), "  22 123 456 ");
    await user.type(field.password(), " pass word ");
    await user.click(field.submit());
    expect(useSessionStore.getState().login).toHaveBeenCalledWith("22 123 456", " pass word ");
  });

  it("a phone of spaces only is sent as an empty text", async () => {
    renderUi(<LoginScreen />);
    const user = userEvent.setup();
    await user.type(field.phone(), "   ");
    await user.type(field.password(), "x");
    await user.click(field.submit());
    expect(useSessionStore.getState().login).toHaveBeenCalledWith("", "x");
  });

  it("reads \"Connexion...\" and is disabled while the request runs", async () => {
    renderUi(<LoginScreen />);
    const user = userEvent.setup();
    await user.type(field.phone(), "1");
    await user.type(field.password(), "2");
    act(() => useSessionStore.setState({ loading: true }));
    expect(field.submit().textContent).toBe("Connexion...");
    expect(field.submit().disabled).toBe(true);
    act(() => useSessionStore.setState({ loading: false }));
    expect(field.submit().textContent).toBe("Connexion");
  });

  it.each([
    ["the back end's message", httpFailure(401, { error: { message: "Mot de passe incorrect" } }), "Mot de passe incorrect"],
    ["the HTTP client's text without a message", httpFailure(500, ""), "Request failed with status code 500"],
    ["the fallback without any text", httpFailure(401, {}, ""), "Identifiants invalides"],
    ["the fallback for a thrown value", "nope", "Identifiants invalides"],
    ["the interface's text for a sign-in reply it cannot use", new ReplyError("Invalid sign-in reply"), "Réponse inattendue du serveur"],
  ])("a failure shows %s and keeps the fields", async (_name, failure, shown) => {
    useSessionStore.setState({ login: vi.fn(async () => Promise.reject(failure)) });
    renderUi(<LoginScreen />);
    const user = userEvent.setup();
    await user.type(field.phone(), "22123456");
    await user.type(field.password(), "bad");
    await user.click(field.submit());
    expect((await screen.findByText(shown)).className).toBe("error");
    expect(field.phone().value).toBe("22123456");
    expect(field.password().value).toBe("bad");
  });

  it("a new attempt clears the previous error", async () => {
    let fail = true;
    useSessionStore.setState({ login: vi.fn(async () => (fail ? Promise.reject("x") : undefined)) });
    renderUi(<LoginScreen />);
    const user = userEvent.setup();
    await user.type(field.phone(), "1");
    await user.type(field.password(), "2");
    await user.click(field.submit());
    await screen.findByText("Identifiants invalides");
    fail = false;
    await user.click(field.submit());
    await waitFor(() => expect(screen.queryByText("Identifiants invalides")).toBeNull());
  });

  it("the drawer switches the language, stays open and swaps the built-in logo", async () => {
    renderUi(<LoginScreen />);
    const user = userEvent.setup();
    expect(document.querySelector("img.brand-logo")!.getAttribute("src")).toBe("/logo-latin-horizontal.png");
    await user.click(document.querySelector("button.language-switch")!);
    const items = () => [...document.querySelectorAll(".side-drawer .drawer-item")].map((b) => b.textContent!.trim());
    expect(items()).toEqual(["العربية", "À propos de Drovika"]);
    await user.click(screen.getByRole("button", { name: "العربية" }));
    expect(items()[0]).toBe("Français");
    expect(items()[1]).toBe("حول Drovika");
    expect(document.querySelector("img.brand-logo")!.getAttribute("src")).toBe("/logo-arabic-horizontal.png");
    expect(localStorage.getItem("drovika_merchant_desktop_language")).toBe("ar");
  });

  it("the about item closes the drawer and opens the about dialog it is lent", async () => {
    localStorage.setItem(OPERATOR_BRAND_KEY, JSON.stringify({ name: "Acme" }));
    const AboutDialog = ({ onClose }: { onClose: () => void }) => (
      <div className="about-modal">
        <button type="button" onClick={onClose}>
          Fermer
        </button>
      </div>
    );
    renderUi(
      <FeaturePiecesProvider pieces={{ PanelControls: null, onPanelBarPointerDown: () => {}, AboutDialog }}>
        <LoginScreen />
      </FeaturePiecesProvider>,
    );
    const user = userEvent.setup();
    await user.click(document.querySelector("button.language-switch")!);
    await user.click(screen.getByRole("button", { name: "À propos de Acme" }));
    expect(document.querySelector(".side-drawer")).toBeNull();
    expect(document.querySelector(".about-modal")).not.toBeNull();
    await user.click(screen.getByRole("button", { name: "Fermer" }));
    expect(document.querySelector(".about-modal")).toBeNull();
  });
});

describe("BrandBlock", () => {
  it.each([
    ["no stored brand", null, "Espace commerçant", "/logo-latin-horizontal.png"],
    ["a brand without logo", { name: "Acme" }, "Acme", "/logo-latin-horizontal.png"],
    ["a brand with a logo", { name: "Acme", branding: { logoUrl: "https://cdn.test/acme.png" } }, "Acme", "picture:https://cdn.test/acme.png"],
    ["an unreadable stored brand", "{broken", "Espace commerçant", "/logo-latin-horizontal.png"],
  ])("with %s", (_name, brand, title, logo) => {
    if (brand !== null) localStorage.setItem(OPERATOR_BRAND_KEY, typeof brand === "string" ? brand : JSON.stringify(brand));
    renderUi(<BrandBlock />);
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(title);
    const img = document.querySelector("img.brand-logo")!;
    expect(img.getAttribute("src")).toBe(logo);
    expect(img.getAttribute("alt")).toBe(title);
    expect(document.querySelector(".brand p")!.textContent).toBe("Création rapide de livraisons");
  });

  it("an empty operator name falls back to the logo text as alternative", () => {
    localStorage.setItem(OPERATOR_BRAND_KEY, JSON.stringify({ name: "" }));
    renderUi(<BrandBlock />);
    expect(document.querySelector("img.brand-logo")!.getAttribute("alt")).toBe("Drovika");
  });
});

describe("ChangePasswordScreen", () => {
  beforeEach(() => {
    useSessionStore.setState({ token: "t1", user: { id: "u1", name: "Ali", mustChangePassword: true } });
  });

  async function fill(current: string, next: string, confirmation: string) {
    const user = userEvent.setup();
    if (current) await user.type(screen.getByPlaceholderText("Mot de passe actuel"), current);
    if (next) await user.type(screen.getByPlaceholderText("Nouveau mot de passe"), next);
    if (confirmation) await user.type(screen.getByPlaceholderText("Confirmer le mot de passe"), confirmation);
    await user.click(screen.getByRole("button", { name: "Changer le mot de passe" }));
  }

  it.each([
    ["five characters, even with a different confirmation", "abcde", "zzzzz", "Le mot de passe doit contenir au moins 6 caractères"],
    ["six characters with a different confirmation", "abcdef", "abcdeg", "Les mots de passe ne correspondent pas"],
  ])("%s shows its message and sends nothing", async (_name, next, confirmation, message) => {
    renderUi(<ChangePasswordScreen />);
    await fill("old", next, confirmation);
    expect(screen.getByText(message).className).toBe("error");
    expect(api.post).not.toHaveBeenCalled();
  });

  it("sends both passwords as typed, even an empty current one, then clears the flag", async () => {
    renderUi(<ChangePasswordScreen />);
    await fill("", " abcdef", " abcdef");
    expect(api.post).toHaveBeenCalledWith("/auth/change-password", { currentPassword: "", newPassword: " abcdef" });
    await waitFor(() => expect(useSessionStore.getState().user?.mustChangePassword).toBe(false));
  });

  it("a refused change shows the back end's message and keeps the flag", async () => {
    api.post.mockRejectedValueOnce(httpFailure(400, { error: { message: "Mot de passe actuel incorrect" } }));
    renderUi(<ChangePasswordScreen />);
    await fill("wrong", "abcdef", "abcdef");
    expect(await screen.findByText("Mot de passe actuel incorrect")).toBeTruthy();
    expect(useSessionStore.getState().user?.mustChangePassword).toBe(true);
  });

  it("has three unlabelled password fields and a logout button that signs out", async () => {
    renderUi(<ChangePasswordScreen />);
    const inputs = [...document.querySelectorAll("form.form input")] as HTMLInputElement[];
    expect(inputs.map((i) => [i.type, i.className, i.getAttribute("dir")])).toEqual([
      ["password", "", null],
      ["password", "", null],
      ["password", "", null],
    ]);
    expect(document.querySelector("label")).toBeNull();
    expect(document.querySelector(".language-switch")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Déconnexion" }));
    expect(useSessionStore.getState().logout).toHaveBeenCalledTimes(1);
  });
});

describe("StagingBanner", () => {
  it.each([
    ["production", null],
    ["staging", "ENVIRONNEMENT STAGING"],
  ] as const)("in %s shows %j", (environment, text) => {
    env.value = environment;
    const { container } = renderUi(<StagingBanner />);
    expect(container.querySelector(".staging-banner")?.textContent ?? null).toBe(text);
  });
});
