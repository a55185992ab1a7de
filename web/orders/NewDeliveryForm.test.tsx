import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { FeeEstimate } from "../core/api";
import { I18nProvider } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { SELECT_ORDER_KEY } from "../core/sharedValues";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

const api = vi.hoisted(() => ({
  fetchAreas: vi.fn(),
  fetchMerchantProfile: vi.fn(),
  fetchFeeEstimate: vi.fn(),
  postOrder: vi.fn(),
}));
vi.mock("../core/api", async (original) => ({ ...(await original<typeof import("../core/api")>()), ...api }));

import { AxiosError, AxiosHeaders, type InternalAxiosRequestConfig } from "axios";
import { apiClient, installClientSteps, orderBody } from "../core/api";
import { LANGUAGE_KEY } from "../core/i18n";
import { NewDeliveryForm } from "./NewDeliveryForm";
import { installPageOrderSlot } from "./pageOrderSlot";
import { pendingOrderSlotKey } from "./pendingOrder";
import { applyKeypadAction, feeLineOf, newDeliveryDraft, preparationOptionsOf } from "./newDeliveryState";

const name = (fr: string) => ({ fr, ar: `${fr} (ar)` });
const AREAS = [
  {
    _id: "area-centre",
    name: name("Centre-ville"),
    subAreas: [
      { _id: "sub-bab", name: name("Bab Bhar"), active: true },
      { _id: "sub-port", name: name("Port"), active: false },
      { _id: "sub-medina", name: name("Médina"), active: true },
    ],
  },
  { _id: "area-sakiet", name: name("Sakiet Ezzit"), subAreas: [] },
  { _id: "area-thyna", name: name("Thyna"), subAreas: [{ _id: "sub-plage", name: name("Plage"), active: false }] },
];

const estimateFor = (areaId: string, orderType: string, subAreaId?: string): FeeEstimate => ({
  fee: subAreaId ? 7.5 : 9,
  distanceKm: 4.2,
  driversAvailable: areaId !== "area-thyna",
  billingQuoteId: `quote-${areaId}-${subAreaId ?? "none"}-${orderType}`,
});

const CREATED = { _id: "order-new", reference: "DRV-2001" };

function renderForm(props: { web?: boolean; onCreated?: () => void } = {}) {
  return render(
    <I18nProvider>
      <NewDeliveryForm {...props} />
    </I18nProvider>,
  );
}

const chip = (text: string) => screen.getByRole("button", { name: text });
const createButton = () => screen.getByRole("button", { name: /Créer/ }) as HTMLButtonElement;
const phoneField = () => document.querySelector("input.phone-input") as HTMLInputElement;
const sections = () => [...document.querySelectorAll(".create-flow > *")].map((el) => el.getAttribute("data-section") ?? el.className);

async function loaded() {
  await screen.findByText("Centre-ville");
}

async function typePhone(text: string) {
  fireEvent.change(phoneField(), { target: { value: text } });
}

beforeEach(() => {
  localStorage.clear();
  useSessionStore.setState({ token: "t", user: { id: "merchant-1", name: "P" }, hydrated: true });
  api.fetchAreas.mockResolvedValue(AREAS);
  api.fetchMerchantProfile.mockResolvedValue({ preparationTimeOptionsMinutes: [0, 15, 30], logoUrl: null });
  api.fetchFeeEstimate.mockImplementation(async (...args: [string, string, string?]) => estimateFor(...args));
  api.postOrder.mockResolvedValue(CREATED);
});

afterEach(() => {
  vi.clearAllMocks();
  // Spies on the storage (a full one) end with their test.
  vi.restoreAllMocks();
  vi.useRealTimers();
  useSessionStore.setState({ token: null, user: null });
});

describe("sections and choices", () => {
  it("shows the sections in order as the choices complete them", async () => {
    renderForm({ web: true });
    await loaded();
    expect(sections()).toEqual(["segmented", "area", "preparation", "sticky-actions"]);
    fireEvent.click(chip("Centre-ville"));
    expect(sections()).toEqual(["segmented", "area", "subArea", "preparation", "thirdParty", "sticky-actions"]);
    expect(screen.getByText("Sélectionnez la destination")).toBeTruthy();
  });

  it("an area without sub-areas asks for the estimate at once and sends no sub-area", async () => {
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Sakiet Ezzit"));
    await screen.findByText("9 TND");
    expect(screen.getByText("~4.2 km")).toBeTruthy();
    expect(api.fetchFeeEstimate).toHaveBeenCalledWith("area-sakiet", "outbound", undefined);
    expect(sections()).not.toContain("subArea");
    await typePhone("22333444");
    fireEvent.click(createButton());
    await waitFor(() => expect(api.postOrder).toHaveBeenCalledTimes(1));
    expect(orderBody(api.postOrder.mock.calls[0]![0])).toEqual({
      orderType: "outbound",
      billingQuoteId: "quote-area-sakiet-none-outbound",
      thirdParty: { phone: "22333444" },
      dropoffAreaId: "area-sakiet",
    });
  });

  it("an area with sub-areas offers only the active ones and waits for one before estimating or creating", async () => {
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Centre-ville"));
    const subAreaSection = document.querySelector('[data-section="subArea"]') as HTMLElement;
    expect(within(subAreaSection).getAllByRole("button").map((b) => b.textContent)).toEqual(["Bab Bhar", "Médina"]);
    await typePhone("22333444");
    expect(createButton().disabled).toBe(true);
    expect(api.fetchFeeEstimate).not.toHaveBeenCalled();
    fireEvent.click(chip("Médina"));
    await screen.findByText("7.5 TND");
    expect(createButton().disabled).toBe(false);
    expect(api.fetchFeeEstimate).toHaveBeenCalledWith("area-centre", "outbound", "sub-medina");
  });

  it("an area whose sub-areas are all inactive needs none", async () => {
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Thyna"));
    expect(sections()).not.toContain("subArea");
    await screen.findByText("Aucun chauffeur disponible dans votre zone. Vous pouvez créer la commande, mais elle risque d'échouer.");
    await typePhone("22333444");
    expect(createButton().disabled).toBe(false);
  });

  it.each([
    ["true", true],
    ["missing", undefined],
  ])("with driversAvailable %s no warning is shown", async (_name, drivers) => {
    api.fetchFeeEstimate.mockResolvedValue({ fee: 5, distanceKm: 1, driversAvailable: drivers });
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Sakiet Ezzit"));
    await screen.findByText("5 TND");
    expect(document.querySelector(".warning")).toBeNull();
  });

  it("inbound names the pickup area and the sender, and sends pickup ids", async () => {
    renderForm({ web: true });
    await loaded();
    fireEvent.click(screen.getByRole("button", { name: /Recevoir/ }));
    expect(screen.getByText("Zone de ramassage")).toBeTruthy();
    fireEvent.click(chip("Centre-ville"));
    fireEvent.click(chip("Bab Bhar"));
    expect(screen.getByText("Expéditeur")).toBeTruthy();
    await screen.findByText("7.5 TND");
    await typePhone("22333444");
    fireEvent.click(createButton());
    await waitFor(() => expect(api.postOrder).toHaveBeenCalled());
    expect(orderBody(api.postOrder.mock.calls[0]![0])).toEqual({
      orderType: "inbound",
      billingQuoteId: "quote-area-centre-sub-bab-inbound",
      thirdParty: { phone: "22333444" },
      pickupAreaId: "area-centre",
      pickupSubAreaId: "sub-bab",
    });
  });

  it("a late estimate for an earlier choice never replaces the current one nor goes into the order", async () => {
    const replies = new Map<string, (estimate: FeeEstimate) => void>();
    api.fetchFeeEstimate.mockImplementation(
      (areaId: string, orderType: string, subAreaId?: string) =>
        new Promise((resolve) => replies.set(`${areaId}/${subAreaId}`, () => resolve(estimateFor(areaId, orderType, subAreaId)))),
    );
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Centre-ville"));
    fireEvent.click(chip("Bab Bhar"));
    fireEvent.click(chip("Médina"));
    await act(async () => replies.get("area-centre/sub-medina")!(undefined as never));
    await act(async () => replies.get("area-centre/sub-bab")!(undefined as never));
    expect(screen.getByText("7.5 TND")).toBeTruthy();
    await typePhone("22333444");
    fireEvent.click(createButton());
    await waitFor(() => expect(api.postOrder).toHaveBeenCalled());
    expect(api.postOrder.mock.calls[0]![0].billingQuoteId).toBe("quote-area-centre-sub-medina-outbound");
  });

  it("an order sent before the new estimate arrives carries no quote of the earlier choice", async () => {
    let release!: () => void;
    api.fetchFeeEstimate.mockImplementation(async (areaId: string, orderType: string, subAreaId?: string) => {
      if (subAreaId === "sub-medina") await new Promise<void>((done) => (release = done));
      return estimateFor(areaId, orderType, subAreaId);
    });
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Centre-ville"));
    fireEvent.click(chip("Bab Bhar"));
    await screen.findByText("7.5 TND");
    fireEvent.click(chip("Médina"));
    expect(screen.getByText("Sélectionnez la destination")).toBeTruthy();
    await typePhone("22333444");
    fireEvent.click(createButton());
    await waitFor(() => expect(api.postOrder).toHaveBeenCalled());
    expect(api.postOrder.mock.calls[0]![0].billingQuoteId).toBeUndefined();
    release();
  });

  it("a failed estimate shows no estimate and no message; the order can still be created", async () => {
    api.fetchFeeEstimate.mockRejectedValue(new Error("down"));
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Sakiet Ezzit"));
    await typePhone("22333444");
    await waitFor(() => expect(api.fetchFeeEstimate).toHaveBeenCalled());
    expect(screen.getByText("Sélectionnez la destination")).toBeTruthy();
    expect(document.querySelector(".error")).toBeNull();
    expect(createButton().disabled).toBe(false);
  });
});

describe("the fee line", () => {
  it.each([
    ["fee and distance", { fee: 7.5, distanceKm: 4.2 }, { fee: "7.5 TND", distance: "~4.2 km" }],
    ["a distance of 0", { fee: 9, distanceKm: 0 }, { fee: "9 TND", distance: "~0 km" }],
    ["no distance", { fee: 9 }, { fee: "9 TND", distance: null }],
    ["a distance as text", { fee: 9, distanceKm: "4" }, { fee: "9 TND", distance: null }],
    ["a distance that is no number", { fee: 9, distanceKm: Number.NaN }, { fee: "9 TND", distance: null }],
    ["no numbers at all", { driversAvailable: true }, null],
    ["a fee as text", { fee: "7", distanceKm: 3 }, null],
    ["a fee of null", { fee: null, distanceKm: 3 }, null],
    ["an infinite fee", { fee: Number.POSITIVE_INFINITY, distanceKm: 3 }, null],
    ["a negative fee", { fee: -2, distanceKm: 3 }, null],
    ["no estimate", null, null],
  ])("%s", (_name, estimate, line) => {
    expect(feeLineOf(estimate as FeeEstimate | null)).toEqual(line);
  });

  it.each([
    ["without numbers", { driversAvailable: true, billingQuoteId: "quote-x" }, ""],
    ["without a distance", { fee: 9, driversAvailable: true }, "9 TND"],
  ])("an estimate %s shows no undefined and is logged", async (_name, estimate, shown) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    api.fetchFeeEstimate.mockResolvedValue(estimate);
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Sakiet Ezzit"));
    await waitFor(() => expect(warn).toHaveBeenCalledWith("fee estimate without usable numbers", estimate));
    expect(document.querySelector(".fee")!.textContent).toBe(shown);
  });
});

describe("resets and the phone", () => {
  it("another area or direction empties the phone and closes the keypad; a sub-area or a preparation time does not", async () => {
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Centre-ville"));
    await typePhone("22333444");
    expect(document.querySelector(".inline-phone-keypad")).not.toBeNull();
    fireEvent.click(chip("Bab Bhar"));
    fireEvent.click(chip("15 min"));
    expect(phoneField().value).toBe("22333444");
    expect(document.querySelector(".inline-phone-keypad")).not.toBeNull();
    fireEvent.click(chip("Centre-ville"));
    expect(phoneField().value).toBe("22333444");
    fireEvent.click(chip("Sakiet Ezzit"));
    expect(phoneField().value).toBe("");
    expect(document.querySelector(".inline-phone-keypad")).toBeNull();
    await typePhone("1");
    fireEvent.click(screen.getByRole("button", { name: /Recevoir/ }));
    expect(document.querySelector("input.phone-input")).toBeNull();
    fireEvent.click(chip("Sakiet Ezzit"));
    expect(phoneField().value).toBe("");
  });

  it("typing or pasting keeps only the digits; focus opens the keypad and its close button hides it", async () => {
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Sakiet Ezzit"));
    fireEvent.focus(phoneField());
    expect(document.querySelector(".inline-phone-keypad")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(document.querySelector(".inline-phone-keypad")).toBeNull();
    await typePhone("+216 22 333 444");
    expect(phoneField().value).toBe("21622333444");
    expect(document.querySelector(".inline-phone-keypad")).not.toBeNull();
  });

  it("the inline keypad types, clears and deletes, left to right in both languages", async () => {
    renderForm({ web: true });
    await loaded();
    fireEvent.click(chip("Sakiet Ezzit"));
    fireEvent.focus(phoneField());
    const grid = document.querySelector(".inline-keypad-grid") as HTMLElement;
    expect(grid.getAttribute("dir")).toBe("ltr");
    const keys = within(grid).getAllByRole("button");
    expect(keys.map((key) => key.textContent || key.getAttribute("aria-label"))).toEqual([
      "1", "2", "3", "4", "5", "6", "7", "8", "9", "Effacer", "0", "Supprimer",
    ]);
    for (const key of ["2", "0", "7"]) fireEvent.click(within(grid).getByRole("button", { name: key }));
    expect(phoneField().value).toBe("207");
    fireEvent.click(within(grid).getByRole("button", { name: "Supprimer" }));
    expect(phoneField().value).toBe("20");
    fireEvent.click(within(grid).getByRole("button", { name: "Effacer" }));
    expect(phoneField().value).toBe("");
    fireEvent.click(within(grid).getByRole("button", { name: "Supprimer" }));
    expect(phoneField().value).toBe("");
  });

  it.each([
    ["", "backspace", ""],
    ["123", "backspace", "12"],
    ["123", "clear", ""],
    ["123", "7", "1237"],
    ["123", "x", "123"],
    ["123", "+ 4", "1234"],
  ])("applyKeypadAction(%j, %j) is %j", (phone, action, expected) => {
    expect(applyKeypadAction(phone, action)).toBe(expected);
  });
});

describe("merchant data", () => {
  it.each([
    ["a list", [0, 15, 30], ["Inconnu", "0 min", "15 min", "30 min"]],
    ["an empty list", [], ["Inconnu"]],
    ["not a list", "15", ["Inconnu", "10 min", "15 min", "20 min"]],
    ["missing", undefined, ["Inconnu", "10 min", "15 min", "20 min"]],
  ])("preparation options from %s", async (_name, options, chips) => {
    api.fetchMerchantProfile.mockResolvedValue({ preparationTimeOptionsMinutes: options, logoUrl: null });
    renderForm({ web: true });
    await loaded();
    const section = document.querySelector('[data-section="preparation"]') as HTMLElement;
    expect(within(section).getAllByRole("button").map((b) => b.textContent)).toEqual(chips);
    expect(within(section).getByRole("button", { name: "Inconnu" }).className).toBe("selected");
  });

  it("drops option entries that are not minutes", () => {
    expect(preparationOptionsOf([10, "x", null, -5, Number.NaN, 0])).toEqual([10, 0]);
  });

  it("a failed load shows the fixed text and offers no area", async () => {
    api.fetchMerchantProfile.mockRejectedValue(new Error("boom"));
    renderForm({ web: true });
    await screen.findByText("Impossible de charger les données commerçant");
    expect(screen.queryByText("Centre-ville")).toBeNull();
    expect(createButton().disabled).toBe(true);
  });

  it("0 minutes is sent as no preparation time; 15 is sent", () => {
    const selection = { orderType: "outbound" as const, selectedArea: "a", selectedSubArea: "" };
    expect(newDeliveryDraft(selection, 0, null, " 22 ")).toEqual({ orderType: "outbound", selectedArea: "a", thirdParty: { phone: "22" } });
    expect(orderBody(newDeliveryDraft(selection, 15, null, "22")).estimatedPreparationMinutes).toBe(15);
  });
});

describe("submission", () => {
  async function fillSakiet(minutes?: string) {
    await loaded();
    fireEvent.click(chip("Sakiet Ezzit"));
    if (minutes) fireEvent.click(chip(minutes));
    await screen.findByText("9 TND");
    await typePhone("22333444");
  }

  it("a 500 shows the back end's message and keeps every input", async () => {
    api.postOrder.mockRejectedValue(
      Object.assign(new Error("Request failed with status code 500"), {
        isAxiosError: true,
        response: { status: 500, data: { error: { message: "Service indisponible" } } },
      }),
    );
    renderForm({ web: true });
    await fillSakiet("15 min");
    fireEvent.click(createButton());
    await screen.findByText("Service indisponible");
    expect(phoneField().value).toBe("22333444");
    expect(chip("Sakiet Ezzit").className).toBe("selected");
    expect(chip("15 min").className).toBe("selected");
    expect(screen.getByText("9 TND")).toBeTruthy();
  });

  it.each([
    ["a plain error", new Error("Session changed"), "Session changed"],
    ["no text at all", "nope", "Échec de la création de la commande"],
  ])("a failure with %s shows its text", async (_name, failure, text) => {
    api.postOrder.mockRejectedValue(failure);
    renderForm({ web: true });
    await fillSakiet();
    fireEvent.click(createButton());
    await screen.findByText(text);
  });

  it("in the browser layout, success selects the order, empties the phone, calls onCreated and no shell", async () => {
    const onCreated = vi.fn();
    renderForm({ web: true, onCreated });
    await fillSakiet();
    fireEvent.click(createButton());
    await waitFor(() => expect(onCreated).toHaveBeenCalledTimes(1));
    expect(JSON.parse(localStorage.getItem(SELECT_ORDER_KEY)!).orderId).toBe("order-new");
    expect(phoneField().value).toBe("");
    expect(chip("Sakiet Ezzit").className).toBe("selected");
    expect(screen.getByText("9 TND")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Nouvelle livraison" }).closest("section")?.className).toBe("web-panel");
  });

  it("two presses in one task submit once", async () => {
    renderForm({ web: true });
    await fillSakiet();
    const button = createButton();
    act(() => {
      button.click();
      button.click();
    });
    await waitFor(() => expect(api.postOrder).toHaveBeenCalledTimes(1));
  });

  it("a selected order that cannot be stored neither shows an error nor allows a second order", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(function (this: Storage, key: string, value: string) {
      if (key === SELECT_ORDER_KEY) throw new DOMException("full", "QuotaExceededError");
      setItem.call(this, key, value);
    });
    const onCreated = vi.fn();
    renderForm({ web: true, onCreated });
    await fillSakiet();
    fireEvent.click(createButton());
    await waitFor(() => expect(onCreated).toHaveBeenCalled());
    expect(document.querySelector(".error")).toBeNull();
    expect(createButton().disabled).toBe(true);
    expect(error).toHaveBeenCalled();
  });
});

// The real client's steps and the page's pending-order slot, over a transport that plays the back end.
describe("an earlier attempt's order that goes out in place of the one on screen", () => {
  const SLOT = pendingOrderSlotKey(`${import.meta.env.DROVIKA_PRODUCTION_API_URL.replace(/\/+$/, "")}/api`, "merchant-1");
  const STORED = { orderType: "outbound", thirdParty: { phone: "11112222" }, dropoffAreaId: "area-sakiet" };
  const sent: Array<{ key: unknown; body: unknown }> = [];
  let answer: (config: InternalAxiosRequestConfig) => { status: number; data: unknown };
  let actualPostOrder: typeof import("../core/api").postOrder;

  beforeAll(async () => {
    installClientSteps(useSessionStore);
    installPageOrderSlot();
    actualPostOrder = (await vi.importActual<typeof import("../core/api")>("../core/api")).postOrder;
    apiClient.defaults.adapter = async (config) => {
      sent.push({ key: AxiosHeaders.from(config.headers).get("Idempotency-Key"), body: JSON.parse(config.data as string) });
      const { status, data } = answer(config);
      const response = { status, statusText: "", data, headers: new AxiosHeaders(), config };
      if (status < 300) return response;
      throw new AxiosError(`Request failed with status code ${status}`, "ERR_BAD_RESPONSE", config, {}, response);
    };
  });

  beforeEach(() => {
    sent.length = 0;
    api.postOrder.mockImplementation(actualPostOrder);
    // Created orders echo the phone they were sent with.
    answer = (config) => {
      const body = JSON.parse(config.data as string) as { thirdParty: { phone: string } };
      return { status: 201, data: { _id: `order-${body.thirdParty.phone}`, reference: `DRV-${sent.length}`, thirdParty: body.thirdParty } };
    };
  });

  const storeSlot = (body: Record<string, unknown>) => localStorage.setItem(SLOT, JSON.stringify({ id: "order-1-stored-key", body }));
  const notice = () => document.querySelector(".create-flow .notice")?.textContent ?? null;

  async function fillScreenOrder(language = "fr") {
    const named = (fr: string) => (language === "ar" ? name(fr).ar : fr);
    await screen.findByText(named("Centre-ville"));
    fireEvent.click(chip(named("Sakiet Ezzit")));
    fireEvent.click(chip("15 min"));
    await screen.findByText("9 TND");
    await typePhone("33334444");
  }

  it.each([
    [
      "fr",
      "Une commande précédente, restée en attente, a été créée à la place de celle-ci : DRV-1 · 11112222." +
        "La commande à l'écran n'est pas encore créée : appuyez de nouveau sur Créer pour la créer.",
    ],
    ["ar", "تم إنشاء طلب سابق كان معلّقاً بدلاً من هذا الطلب: DRV-1 · 11112222.الطلب المعروض لم يُنشأ بعد: اضغط على «إنشاء» مرة أخرى لإنشائه."],
  ])("in %s the form stays as typed and names the order sent; one more press creates the screen's", async (language, text) => {
    localStorage.setItem(LANGUAGE_KEY, language);
    storeSlot(STORED);
    const onCreated = vi.fn();
    renderForm({ web: true, onCreated });
    await fillScreenOrder(language);
    fireEvent.click(screen.getByRole("button", { name: language === "ar" ? /إنشاء/ : /Créer/ }));
    await waitFor(() => expect(notice()).toBe(text));
    expect(sent).toEqual([{ key: "order-1-stored-key", body: STORED }]);
    expect(onCreated).not.toHaveBeenCalled();
    expect(phoneField().value).toBe("33334444");
    expect(chip("15 min").className).toBe("selected");
    expect(localStorage.getItem(SLOT)).toBeNull();
    expect(JSON.parse(localStorage.getItem(SELECT_ORDER_KEY)!).orderId).toBe("order-11112222");

    fireEvent.click(screen.getByRole("button", { name: language === "ar" ? /إنشاء/ : /Créer/ }));
    await waitFor(() => expect(onCreated).toHaveBeenCalledTimes(1));
    expect(sent).toHaveLength(2);
    expect(sent[1]!.key).not.toBe("order-1-stored-key");
    expect(sent[1]!.body).toMatchObject({ estimatedPreparationMinutes: 15, thirdParty: { phone: "33334444" } });
    expect(notice()).toBeNull();
    expect(phoneField().value).toBe("");
  });

  it("the stored order of the same choices (only its quote older) is the screen's: created as usual", async () => {
    storeSlot({ orderType: "outbound", estimatedPreparationMinutes: 15, billingQuoteId: "quote-old", thirdParty: { phone: "33334444" }, dropoffAreaId: "area-sakiet" });
    const onCreated = vi.fn();
    renderForm({ web: true, onCreated });
    await fillScreenOrder();
    fireEvent.click(createButton());
    await waitFor(() => expect(onCreated).toHaveBeenCalledTimes(1));
    expect(sent.map((request) => request.key)).toEqual(["order-1-stored-key"]);
    expect(notice()).toBeNull();
    expect(phoneField().value).toBe("");
  });

  it("a stored order that fails names itself beside the error; the typed order stays", async () => {
    storeSlot(STORED);
    answer = () => ({ status: 503, data: { error: { message: "Service indisponible" } } });
    renderForm({ web: true });
    await fillScreenOrder();
    fireEvent.click(createButton());
    await screen.findByText("Service indisponible");
    expect(notice()).toBe("Une commande précédente, restée en attente, a été envoyée à la place de celle-ci : 11112222.");
    expect(phoneField().value).toBe("33334444");
    expect(JSON.parse(localStorage.getItem(SLOT)!).id).toBe("order-1-stored-key");
  });

  it("in the shell the window stays: nothing is hidden and the active panel is not brought forward", async () => {
    const shell = installFakeShell("create");
    storeSlot(STORED);
    renderForm();
    await fillScreenOrder();
    const before = shell.calls.length;
    fireEvent.click(createButton());
    await waitFor(() => expect(notice()).not.toBeNull());
    const commands = shell.commandNames().slice(before);
    for (const command of ["hide_phone_keypad", "plugin:window|hide", "show_active"]) expect(commands).not.toContain(command);
  });
});

describe("inside the shell", () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell("create");
  });

  it("after a creation: the keypad window hides, then this window, then the active panel shows", async () => {
    renderForm();
    await loaded();
    fireEvent.click(chip("Sakiet Ezzit"));
    await typePhone("22333444");
    const before = shell.calls.length;
    fireEvent.click(createButton());
    await waitFor(() => expect(shell.callsOf("show_active")).toHaveLength(1));
    expect(shell.commandNames().slice(before)).toEqual(["hide_phone_keypad", "plugin:window|hide", "show_active"]);
    expect(phoneField().value).toBe("");
  });

  it("hears the keypad window's keys, and stops and hides the keypad when it goes", async () => {
    const { unmount } = renderForm();
    await loaded();
    await waitFor(() => expect(shell.listenerCount("phone-keypad-press")).toBe(1));
    fireEvent.click(chip("Sakiet Ezzit"));
    act(() => {
      shell.emit("phone-keypad-press", "7");
      shell.emit("phone-keypad-press", "3");
      shell.emit("phone-keypad-press", 4);
    });
    expect(phoneField().value).toBe("73");
    act(() => shell.emit("phone-keypad-press", "clear"));
    expect(phoneField().value).toBe("");
    const before = shell.calls.length;
    unmount();
    await waitFor(() => expect(shell.listenerCount("phone-keypad-press")).toBe(0));
    expect(shell.commandNames().slice(before)).toContain("hide_phone_keypad");
  });

  it("a listen that completes after the form has gone is stopped at once", async () => {
    shell.holdListens();
    const { unmount } = renderForm();
    unmount();
    shell.releaseListens();
    await waitFor(() => expect(shell.callsOf("plugin:event|unlisten").length).toBeGreaterThan(0));
    expect(shell.listenerCount("phone-keypad-press")).toBe(0);
  });

  it("is framed as a panel titled Nouvelle livraison", async () => {
    renderForm();
    await loaded();
    expect(document.querySelector(".panel .panel-bar strong")?.textContent).toBe("Nouvelle livraison");
  });
});
