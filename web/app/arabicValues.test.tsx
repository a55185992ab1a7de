// Values that mix digits with Latin text keep their own left-to-right order inside Arabic pages:
// each is rendered inside a left-to-right isolate, and notifications carry Unicode isolates.
import { cleanup, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../core/session", async () => {
  const { createFakeSessionStore } = await import("../test/fakeSession");
  return { useSessionStore: createFakeSessionStore({ hydrated: true }) };
});

import type { Diagnostics } from "../core/environment";
import { I18nProvider, LANGUAGE_KEY, type Language } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { TRANSLATIONS } from "../core/translations";
import { AboutInfo } from "../desk/AboutDialog";
import { FavoriteDriverList } from "../desk/FavoriteDrivers";
import { orderNotificationTitle } from "../orders/activeOrders";
import { OrderCard } from "../orders/OrderCard";
import { OrderDetails } from "../orders/OrderDetails";
import { publicOrderSummary, publicOrderTitle } from "../orders/publicOrders";
import { SupportCallLink } from "../orders/SupportCallLink";
import { UrgentOrderAlert } from "../orders/UrgentOrderQueue";
import { makeOrder, publicOrder } from "../test/orders";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

const order = makeOrder({
  reference: "DRV-1007",
  deliveryFee: 6.5,
  distanceKm: 3.6,
  estimatedPreparationMinutes: 20,
  createdAt: "2026-03-01T10:00:00.000Z",
  timestamps: { acceptedAt: "2026-03-01T10:02:30.000Z" },
  thirdParty: { name: "Mehdi", phone: "24 680 135" },
});
const waiting = publicOrder({
  reference: "DRV-1008",
  deliveryFee: 7,
  publicOrderSubtotal: 12,
  thirdParty: { name: "Mehdi", phone: "24 680 135" },
});
const diagnostics: Diagnostics = {
  environment: "production",
  apiBaseUrl: "https://api.example.test",
  platform: "linux-x86_64",
  versionName: "0.2.1",
  versionCode: 8,
  firstOpenedAt: null,
  userAgent: "test",
};

function renderIn(language: Language, element: ReactElement): HTMLElement {
  localStorage.setItem(LANGUAGE_KEY, language);
  return render(<I18nProvider>{element}</I18nProvider>).container;
}

/** The left-to-right isolates (bdi, or an element with dir "ltr") whose whole text is `value`. */
function isolatesOf(container: HTMLElement, value: string): Element[] {
  return [...container.querySelectorAll('bdi[dir="ltr"], [dir="ltr"]')].filter((element) => element.textContent === value);
}

const noop = () => {};
const CASES: [string, ReactElement, string][] = [
  ["the fee metric", <OrderDetails order={order} />, "6.5 TND"],
  ["the distance metric", <OrderDetails order={order} />, "~3.6 km"],
  ["the preparation metric", <OrderDetails order={order} />, "20 min"],
  ["the reference chip", <OrderDetails order={order} />, "DRV-1007"],
  ["the customer's phone", <OrderDetails order={order} />, "24 680 135"],
  ["a timeline step's duration", <OrderDetails order={order} />, "2m 30s"],
  ["the card's fee", <OrderCard order={order} expanded={false} onToggle={noop} onCancel={noop} />, "6.5 TND"],
  ["the card's minutes", <OrderCard order={order} expanded={false} onToggle={noop} onCancel={noop} />, "20 min"],
  ["the card's reference", <OrderCard order={order} expanded={false} onToggle={noop} onCancel={noop} />, "DRV-1007"],
  ["the alert's total", <Alert />, "19 TND"],
  ["the alert's reference", <Alert />, "DRV-1008"],
  ["the alert's customer phone", <Alert />, "24 680 135"],
  ["the about dialog's version", <AboutInfo diagnostics={diagnostics} unlock={noop} brandName="Drovika" />, "0.2.1 (8)"],
  ["the about dialog's platform", <AboutInfo diagnostics={diagnostics} unlock={noop} brandName="Drovika" />, "linux-x86_64"],
  ["a favourite driver's phone", <FavoriteDriverList drivers={[{ _id: "d", name: "كريم", phone: "22111222" }]} saving={false} remove={noop} />, "22111222"],
  ["the support number", <SupportCallLink />, "+21670000111"],
];

function Alert() {
  return <UrgentOrderAlert order={waiting} queueCount={1} responding={false} onOpen={noop} onAccept={noop} onReject={noop} />;
}

describe("values with digits and Latin text in Arabic pages", () => {
  beforeEach(() => {
    useSessionStore.setState({ user: { id: "m", name: "M", operator: { name: "Op", branding: { supportPhone: "+21670000111" } } } });
  });

  it.each(CASES)("%s is one left-to-right isolate", (_what, element, value) => {
    const container = renderIn("ar", element);
    expect(isolatesOf(container, value)).toHaveLength(1);
  });

  it.each(CASES)("%s reads the same in French", (_what, element, value) => {
    expect(renderIn("fr", element).textContent).toContain(value);
  });

  it("the alert's summary keeps the place on the reading side and isolates the total alone", () => {
    const line = [...renderIn("ar", <Alert />).querySelectorAll(".urgent-lines .info strong")][3]!;
    expect(line.textContent).toBe("وسط المدينة · 19 TND");
    expect(line.firstChild?.nodeType).toBe(Node.TEXT_NODE);
  });

  it("a favourite driver's phone stays in the row's reading direction, beside the name", () => {
    const row = renderIn("ar", <FavoriteDriverList drivers={[{ _id: "d", name: "كريم", phone: "22111222" }]} saving={false} remove={noop} />);
    const phoneLine = row.querySelector(".favorite-driver span")!;
    expect(phoneLine.hasAttribute("dir")).toBe(false);
    expect(phoneLine.querySelector('bdi[dir="ltr"]')?.textContent).toBe("22111222");
  });
});

describe("notifications as plain text", () => {
  const LRI = "\u2066";
  const PDI = "\u2069";
  it.each([
    ["the watcher's title", (language: Language) => publicOrderTitle(TRANSLATIONS[language], "DRV-1008", language), "DRV-1008"],
    ["a list's title", (language: Language) => orderNotificationTitle(TRANSLATIONS[language], "DRV-1008", language), "DRV-1008"],
    ["a public order's body", (language: Language) => publicOrderSummary(waiting, language), "19 TND"],
  ] as const)("%s isolates its value in Arabic and is unchanged in French", (_what, make, value) => {
    expect(make("ar")).toContain(`${LRI}${value}${PDI}`);
    expect(make("fr")).toContain(value);
    expect(make("fr")).not.toMatch(/[\u2066-\u2069]/);
  });
});
