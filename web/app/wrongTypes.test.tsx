// Every window's view, fed records whose members have the wrong types, still draws: the records are
// read once where the replies enter (the real API client here, over a scripted transport).
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { AxiosHeaders, type InternalAxiosRequestConfig } from "axios";
import type { ReactElement } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../orders/alerts", () => import("../test/fakeAlerts"));
vi.mock("../core/realtime", () => import("../test/fakeRealtime"));

import { apiClient } from "../core/api";
import { I18nProvider } from "../core/i18n";
import { AUTH_KEY, useSessionStore } from "../core/session";
import { DesktopHome } from "../desk/DesktopHome";
import { ActiveOrdersWindow } from "../orders/ActiveOrdersWindow";
import { NewDeliveryForm } from "../orders/NewDeliveryForm";
import { OrderDetailsWindow } from "../orders/OrderDetailsWindow";
import { startCoreSteps } from "../test/coreSteps";
import { MainScreen } from "./MainScreen";

// Every member a page reads, each of a type it cannot show as it came.
const WRONG = {
  reference: { text: "DRV-1" },
  orderType: 5,
  source: {},
  createdAt: { at: 1 },
  deliveryFee: "7",
  distanceKm: "far",
  estimatedPreparationMinutes: "15",
  driverId: { name: { fr: "Karim" }, phone: 22111222, profilePictureUrl: 3 },
  thirdParty: { name: ["x"], phone: 22333444 },
  pickupLocation: { name: "Sfax", label: { fr: "x" } },
  dropoffArea: { name: "Centre" },
  dropoffSubArea: "Médina",
  timestamps: { acceptedAt: 5, deliveredAt: { x: 1 }, pickedUpAt: "2026-09-20T10:00:00.000Z" },
  publicTrackingToken: { t: 1 },
  publicOrderSubtotal: "12",
  items: "many",
};
const ACTIVE = { ...WRONG, _id: "o-bad", status: "accepted" };
const DELIVERED = { ...WRONG, _id: "o-done", status: "delivered" };
const PUBLIC = {
  _id: "o-pub",
  reference: 12345,
  status: "pending_merchant_acceptance",
  source: "public_page",
  createdAt: "2026-09-20T09:00:00.000Z",
  deliveryFee: 7,
  thirdParty: { name: {}, phone: 22333444 },
  dropoffArea: { name: { fr: {}, ar: 7 } },
  items: [{ price: "3", quantity: null }, null],
};
const NO_ID = { _id: 42, reference: "not listed" };

const REPLIES: Record<string, unknown> = {
  "/orders/merchant?active=true": { data: [ACTIVE, PUBLIC, NO_ID] },
  "/orders/merchant?active=false": { data: [DELIVERED, NO_ID] },
  "/orders/o-bad": ACTIVE,
  "/merchants/me": { logoUrl: { url: "x" }, preparationTimeOptionsMinutes: "10" },
  "/merchants/me/favorite-drivers": { data: [{ _id: "d1", name: { fr: "Karim" }, phone: 22111222 }, { _id: 5, name: "no id" }] },
  "/areas": [
    { _id: "a1", name: { fr: { x: 1 }, ar: "" }, subAreas: "none" },
    { _id: "a2", name: "Sfax", subAreas: [{ _id: "s1", name: { fr: 1 }, active: "yes" }, 7] },
    { name: { fr: "no id" } },
  ],
  "/auth/me": {
    name: { first: "Yasmine" },
    logoUrl: 9,
    mustChangePassword: "no",
    operator: { name: "Sahel Express", branding: { primaryColor: 5, logoUrl: {}, supportPhone: 70000111 } },
  },
};

const sent: InternalAxiosRequestConfig[] = [];

function answer(config: InternalAxiosRequestConfig) {
  sent.push(config);
  const active = (config.params as { active?: unknown } | undefined)?.active;
  const path = active === undefined ? config.url! : `${config.url}?active=${String(active)}`;
  const data = REPLIES[path] ?? { error: { message: `no reply for ${path}` } };
  return { status: path in REPLIES ? 200 : 404, statusText: "", data, headers: new AxiosHeaders(), config };
}

const USER = { id: "merchant-1", name: "Pâtisserie El Yasmine", logoUrl: null, mustChangePassword: false };

beforeAll(() => {
  startCoreSteps();
  apiClient.defaults.adapter = async (config) => answer(config);
});

beforeEach(() => {
  localStorage.clear();
  useSessionStore.setState({ token: "tok-1", user: { ...USER }, hydrated: true });
});

afterEach(() => {
  cleanup();
  window.history.replaceState(null, "", "/");
});

const count = (selector: string) => document.querySelectorAll(selector).length;

const VIEWS: Array<[string, () => ReactElement, () => Promise<void>]> = [
  [
    "active orders with the urgent queue",
    () => <ActiveOrdersWindow />,
    async () => {
      await waitFor(() => expect(count(".order-card")).toBe(2));
      expect(count(".urgent-order-alert")).toBe(1);
      expect(screen.getAllByText("12345").length).toBeGreaterThan(0);
    },
  ],
  [
    "order details",
    () => {
      window.history.replaceState(null, "", "/?window=details&orderId=o-bad");
      return <OrderDetailsWindow />;
    },
    async () => {
      await waitFor(() => expect(count(".details")).toBe(1));
      expect(count(".timeline-step")).toBe(1);
      expect(screen.getByText("22111222")).toBeTruthy();
    },
  ],
  [
    "home with completed deliveries and favourite drivers",
    () => <DesktopHome />,
    async () => {
      await waitFor(() => expect(count(".completed-panel .order-card")).toBe(1));
      await userEvent.click(document.querySelector(".completed-panel .order-card")!);
      expect(count(".completed-panel .details")).toBe(1);
      await waitFor(() => expect(count(".favorite-driver")).toBe(1));
      expect(document.querySelector(".favorite-driver")!.textContent).toContain("22111222");
    },
  ],
  [
    "new delivery with its areas",
    () => <NewDeliveryForm />,
    async () => {
      await waitFor(() => expect(count('[data-section="area"] button')).toBe(2));
      await userEvent.click(screen.getByRole("button", { name: "Sfax" }));
      expect(count('[data-section="subArea"]')).toBe(0);
      expect(count("input.phone-input")).toBe(1);
    },
  ],
];

describe("a view fed members of the wrong type", () => {
  it.each(VIEWS)("%s draws", async (_name, view, drawn) => {
    const errors = vi.spyOn(console, "error");
    render(<I18nProvider>{view()}</I18nProvider>);
    await drawn();
    expect(errors.mock.calls.filter(([first]) => String(first).includes("React"))).toEqual([]);
    errors.mockRestore();
  });
});

describe("a profile reply whose members have the wrong type", () => {
  it("is never stored as the user: main keeps the name and its sign-out", async () => {
    localStorage.setItem(AUTH_KEY, JSON.stringify({ token: "tok-1", user: USER }));
    useSessionStore.setState({ token: null, user: null, hydrated: false });
    act(() => useSessionStore.getState().restore());
    await waitFor(() => expect(useSessionStore.getState().user?.operator).toBeDefined());
    const stored = JSON.parse(localStorage.getItem(AUTH_KEY)!) as { user: Record<string, unknown> };
    expect(stored.user).toMatchObject({ name: USER.name, logoUrl: null, mustChangePassword: false });
    expect(stored.user.operator).toEqual({ name: "Sahel Express", branding: { supportPhone: "70000111" } });

    render(
      <I18nProvider>
        <MainScreen />
      </I18nProvider>,
    );
    expect(await screen.findByText(USER.name)).toBeTruthy();
    await userEvent.click(screen.getByRole("button", { name: "Position" }));
    await userEvent.click(await screen.findByText("Déconnexion"));
    await waitFor(() => expect(useSessionStore.getState().token).toBeNull());
  });

  it("already stored (by an earlier version) is read without the members of the wrong type", () => {
    localStorage.setItem(AUTH_KEY, JSON.stringify({ token: "tok-1", user: { ...USER, name: { first: "x" }, operator: "Sahel" } }));
    useSessionStore.setState({ token: null, user: null, hydrated: false });
    act(() => useSessionStore.getState().restore());
    const { user } = useSessionStore.getState();
    expect(user).toEqual({ id: USER.id, logoUrl: null, mustChangePassword: false });
  });
});

describe("a fee estimate whose members have the wrong type", () => {
  afterEach(() => {
    delete REPLIES["/orders/estimate-fee"];
    delete REPLIES["/orders"];
  });

  // The estimate is read where it enters: a quote that is no text never goes out (the back end
  // would refuse every order with it), and a fee that is no number is no estimate.
  it.each<[string, Record<string, unknown>, string, unknown]>([
    ["as sent", { fee: 7, distanceKm: 4, billingQuoteId: "quote-1" }, "7 TND~4 km", "quote-1"],
    ["a quote that is a query object", { fee: 7, distanceKm: 4, billingQuoteId: { $ne: null } }, "7 TND~4 km", undefined],
    ["a quote that is a number", { fee: 7, distanceKm: 4, billingQuoteId: 12345 }, "7 TND~4 km", undefined],
    ["a fee that is a text", { fee: "7", distanceKm: 4, billingQuoteId: "quote-1" }, "Sélectionnez la destination", undefined],
  ])("%s: the footer and the order's quote follow the estimate as read", async (_name, estimate, footer, quote) => {
    REPLIES["/orders/estimate-fee"] = estimate;
    REPLIES["/orders"] = { _id: "o-new", reference: "DRV-9", status: "dispatching" };
    const created = vi.fn();
    render(
      <I18nProvider>
        <NewDeliveryForm web onCreated={created} />
      </I18nProvider>,
    );
    await userEvent.click(await screen.findByRole("button", { name: "Sfax" }));
    await waitFor(() => expect(sent.some((config) => config.url === "/orders/estimate-fee")).toBe(true));
    await waitFor(() => expect(document.querySelector(".fee")!.textContent).toBe(footer));
    await userEvent.type(document.querySelector<HTMLInputElement>("input.phone-input")!, "98765432");
    await userEvent.click(screen.getByRole("button", { name: "Créer" }));
    await waitFor(() => expect(created).toHaveBeenCalled());
    const post = sent.filter((config) => config.method === "post" && config.url === "/orders").at(-1)!;
    expect((JSON.parse(post.data as string) as { billingQuoteId?: unknown }).billingQuoteId).toEqual(quote);
  });
});
