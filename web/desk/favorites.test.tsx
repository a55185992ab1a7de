import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { AxiosError, AxiosHeaders, type AxiosResponse } from "axios";
import { beforeEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({
  fetchFavoriteDrivers: vi.fn(),
  postFavoriteDriver: vi.fn(),
  deleteFavoriteDriver: vi.fn(),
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

import { I18nProvider, useDesktopI18n } from "../core/i18n";
import type { OperatorBrand } from "../core/branding";
import { AppHeader, headerLogo } from "./AppHeader";
import { FavoriteDrivers } from "./FavoriteDrivers";

const karim = { _id: "d1", name: "Karim Ben Ali", phone: "22111222" };
const sami = { _id: "d2", name: "Sami Trabelsi", phone: "22333444" };

function httpFailure(status: number, body?: unknown) {
  const config = { headers: new AxiosHeaders(), url: "/merchants/me/favorite-drivers" };
  const response = { status, statusText: "", data: body, headers: {}, config } as AxiosResponse;
  return new AxiosError(`Request failed with status code ${status}`, "ERR_BAD_REQUEST", config, {}, response);
}

function networkFailure() {
  return new AxiosError("Network Error", "ERR_NETWORK", { headers: new AxiosHeaders() });
}

function LanguageButton() {
  const { toggleLanguage } = useDesktopI18n();
  return (
    <button type="button" onClick={toggleLanguage}>
      toggle
    </button>
  );
}

async function renderFavorites() {
  render(
    <I18nProvider>
      <LanguageButton />
      <FavoriteDrivers />
    </I18nProvider>,
  );
  await act(async () => {});
  // The first load has settled: its list or its error is on screen.
  await waitFor(() => expect(names().length > 0 || errorText() !== null).toBe(true));
  return userEvent.setup({ delay: null });
}

const field = () => screen.getByPlaceholderText(/Téléphone du chauffeur|رقم هاتف السائق/) as HTMLInputElement;
const addButton = () => screen.getByRole("button", { name: /Ajouter|إضافة/ }) as HTMLButtonElement;
const errorText = () => document.querySelector(".form-error")?.textContent ?? null;
const names = () => [...document.querySelectorAll(".favorite-driver strong")].map((node) => node.textContent);

beforeEach(() => {
  localStorage.clear();
  for (const fn of Object.values(api)) fn.mockReset();
  api.fetchFavoriteDrivers.mockResolvedValue([karim]);
});

describe("FavoriteDrivers", () => {
  it("with two listed the button is disabled and Enter adds nothing; removing one enables it", async () => {
    api.fetchFavoriteDrivers.mockResolvedValue([karim, sami]);
    api.deleteFavoriteDriver.mockResolvedValue([sami]);
    const user = await renderFavorites();
    await user.type(field(), "22555666{Enter}");
    expect(addButton().disabled).toBe(true);
    expect(api.postFavoriteDriver).not.toHaveBeenCalled();
    await user.click(screen.getAllByRole("button", { name: "Remove" })[0]!);
    expect(api.deleteFavoriteDriver).toHaveBeenCalledWith("d1");
    await waitFor(() => expect(names()).toEqual(["Sami Trabelsi"]));
    expect(addButton().disabled).toBe(false);
  });

  it("spaces only keep the button disabled; the phone is sent with its spaces and cleared after", async () => {
    api.postFavoriteDriver.mockResolvedValue([karim, sami]);
    const user = await renderFavorites();
    await user.type(field(), "   ");
    expect(addButton().disabled).toBe(true);
    await user.type(field(), "{Enter}");
    expect(api.postFavoriteDriver).not.toHaveBeenCalled();
    await user.clear(field());
    await user.type(field(), " 22 333 444 ");
    await user.click(addButton());
    expect(api.postFavoriteDriver).toHaveBeenCalledWith(" 22 333 444 ");
    await waitFor(() => expect(names()).toEqual(["Karim Ben Ali", "Sami Trabelsi"]));
    expect(field().value).toBe("");
  });

  it("a number typed while the add is under way stays in the field", async () => {
    let answer!: (list: unknown) => void;
    api.postFavoriteDriver.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const user = await renderFavorites();
    await user.type(field(), "22333444");
    await user.click(addButton());
    expect(addButton().disabled).toBe(true);
    expect(field().disabled).toBe(false);
    await user.clear(field());
    await user.type(field(), "22555666");
    await act(async () => answer([karim, sami]));
    expect(field().value).toBe("22555666");
  });

  it.each([
    ["a load failure with the back end's message shows it", "load", httpFailure(500, { error: { message: "Service indisponible" } }), "Service indisponible"],
    ["a load failure without a reply shows the fixed text", "load", networkFailure(), "Échec de la mise à jour"],
    ["an add failure without a reply shows the HTTP client's text", "add", networkFailure(), "Network Error"],
    ["an add failure with the back end's message shows it", "add", httpFailure(422, { error: { message: "Maximum 2 chauffeurs favoris" } }), "Maximum 2 chauffeurs favoris"],
    ["an add failure with neither shows the fixed text", "add", new Error(""), "Échec de la mise à jour"],
  ] as const)("%s", async (_name, step, failure, text) => {
    if (step === "load") api.fetchFavoriteDrivers.mockRejectedValue(failure);
    else api.postFavoriteDriver.mockRejectedValue(failure);
    const user = await renderFavorites();
    if (step === "add") {
      await user.type(field(), "22333444");
      await user.click(addButton());
    }
    await waitFor(() => expect(errorText()).toBe(text));
    if (step === "add") {
      expect(field().value).toBe("22333444");
      expect(names()).toEqual(["Karim Ben Ali"]);
    }
  });

  it("toggling the language loads the list again", async () => {
    const user = await renderFavorites();
    expect(api.fetchFavoriteDrivers).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole("button", { name: "toggle" }));
    expect(api.fetchFavoriteDrivers).toHaveBeenCalledTimes(2);
    expect(screen.getByText("السائقون المفضلون")).toBeTruthy();
  });
});

describe("header logo", () => {
  const brand = (logoUrl?: string): OperatorBrand => ({ name: "Sahel", branding: logoUrl === undefined ? {} : { logoUrl } });
  it.each([
    ["operator logo wins", brand("https://op/logo.png"), "https://m/logo.png", "https://op/logo.png"],
    ["merchant logo without an operator logo", brand(), "https://m/logo.png", "https://m/logo.png"],
    ["an empty operator logo counts as none", brand(""), "https://m/logo.png", "https://m/logo.png"],
    ["neither", undefined, null, undefined],
  ])("%s", (_name, operator, logoUrl, expected) => {
    expect(headerLogo(operator, logoUrl)).toBe(expected);
  });

  it.each([
    ["fr", "/logo-latin-horizontal.png"],
    ["ar", "/logo-arabic-horizontal.png"],
  ])("without logos, the product logo of %s", (language, src) => {
    localStorage.setItem("drovika_merchant_desktop_language", language);
    render(
      <I18nProvider>
        <AppHeader logoUrl={null} name="Yasmine" operatorBrand={undefined} openMenu={() => {}} />
      </I18nProvider>,
    );
    const img = document.querySelector(".header-brand img")!;
    expect([img.className, img.getAttribute("src")]).toEqual(["header-logo", src]);
  });

  it("an operator logo shows as the merchant-logo square", () => {
    render(
      <I18nProvider>
        <AppHeader logoUrl="https://m/logo.png" name="Yasmine" operatorBrand={brand("https://op/logo.png")} openMenu={() => {}} />
      </I18nProvider>,
    );
    const img = document.querySelector(".header-brand img")!;
    expect([img.className, img.getAttribute("src"), img.getAttribute("alt")]).toEqual(["merchant-logo", "picture:https://op/logo.png", ""]);
  });
});
