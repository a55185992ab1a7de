import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./alerts", () => import("../test/fakeAlerts"));

const shell = vi.hoisted(() => ({ inShell: false, windowName: "main" }));
vi.mock("../core/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../core/bridge")>()),
  isDesktopShell: () => shell.inShell,
  get currentWindowName() {
    return shell.windowName;
  },
}));

import * as alerts from "../test/fakeAlerts";
import { TRANSLATIONS } from "../core/translations";
import { makeOrder, publicOrder } from "../test/orders";
import type { Order } from "../core/contract";
import { newWatcherMemory, watchPublicOrders } from "./PublicOrderWatcher";
import {
  findNewUrgentOrder,
  isPublicOrder,
  processUrgentOrders,
  publicOrderSummary,
  urgentOrders,
  urgentTitle,
  type UrgentQueueList,
} from "./publicOrders";

const t = TRANSLATIONS.fr;
const sakiet = { name: { fr: "Sakiet Ezzit", ar: "ساقية الزيت" } };

beforeEach(() => {
  vi.clearAllMocks();
  shell.inShell = false;
  shell.windowName = "main";
});

describe("the public-order summary", () => {
  it.each([
    ["subtotal and fee", { publicOrderSubtotal: 12.5, deliveryFee: 7 }, "Sakiet Ezzit · 19.5 TND"],
    [
      "items and fee",
      { items: [{ price: 3, quantity: 2 }, { price: 1.25, quantity: 1 }], deliveryFee: 7 },
      "Sakiet Ezzit · 14.25 TND",
    ],
    ["the fee alone", { deliveryFee: 7 }, "Sakiet Ezzit · 7 TND"],
    ["a subtotal of 0 wins over the items", { publicOrderSubtotal: 0, items: [{ price: 3, quantity: 2 }], deliveryFee: 7 }, "Sakiet Ezzit · 7 TND"],
    ["rounded to cents, halves upwards", { publicOrderSubtotal: 1.125, deliveryFee: 0 }, "Sakiet Ezzit · 1.13 TND"],
    ["in its shortest form", { items: [{ price: 0.1, quantity: 3 }], deliveryFee: 0 }, "Sakiet Ezzit · 0.3 TND"],
    ["no place name: the total alone", { deliveryFee: 7, dropoffArea: { name: { fr: "", ar: "" } } }, "7 TND"],
  ] as const)("%s", (_case, fields, text) => {
    expect(publicOrderSummary(publicOrder({ dropoffArea: sakiet, ...fields } as Partial<Order>), "fr")).toBe(text);
  });

  it("names the sub-area after the area, in the language; in Arabic the total is isolated left to right", () => {
    const order = publicOrder({ deliveryFee: 7, publicOrderSubtotal: 12.5, dropoffSubArea: { name: { fr: "Bab Bhar", ar: "باب بحر" } } });
    expect(publicOrderSummary(order, "ar")).toBe("وسط المدينة, باب بحر · \u206619.5 TND\u2069");
    expect(publicOrderSummary(order, "fr")).toBe("Centre-ville, Bab Bhar · 19.5 TND");
  });
});

describe("urgent orders", () => {
  it("are the waiting public orders, oldest first, equal times in list order", () => {
    const late = publicOrder({ createdAt: "2026-03-01T10:05:00Z" });
    const early = publicOrder({ createdAt: "2026-03-01T10:00:00Z" });
    const twin = publicOrder({ createdAt: "2026-03-01T10:00:00Z" });
    const dispatching = publicOrder({ status: "dispatching" });
    const merchants = makeOrder({ status: "pending_merchant_acceptance" });
    expect(urgentOrders([late, dispatching, early, merchants, twin])).toEqual([early, twin, late]);
    expect(isPublicOrder(dispatching)).toBe(false);
  });

  it("are titled by their count", () => {
    expect(urgentTitle(t, 1)).toBe("Nouvelle commande à accepter");
    expect(urgentTitle(t, 2)).toBe("2 commandes à accepter");
  });
});

function fakeList(memory: Partial<UrgentQueueList["memory"]> = {}) {
  const list = {
    memory: { hydrated: false, previousStatuses: new Map(), urgentIds: new Set<string>(), activeUrgentId: null, ...memory },
    queue: [] as Order[],
    activeId: null as string | null,
    expanded: "",
    showQueue(queue: Order[], activeId: string | null) {
      list.queue = queue;
      list.activeId = activeId;
      list.memory.activeUrgentId = activeId;
    },
    expand(id: string) {
      list.expanded = id;
    },
    rememberUrgent(ids: Set<string>) {
      list.memory.urgentIds = ids;
    },
  };
  return list;
}

describe("the urgent queue of a list", () => {
  const first = publicOrder({ createdAt: "2026-03-01T10:00:00Z", dropoffArea: sakiet, publicOrderSubtotal: 12.5 });
  const second = publicOrder({ createdAt: "2026-03-01T10:05:00Z" });

  it("the first load raises the oldest with one alert titled by the count; the next load alerts nothing new", () => {
    const list = fakeList();
    processUrgentOrders([second, first], list, t, "fr");
    expect(list.queue).toEqual([first, second]);
    expect(list.activeId).toBe(first._id);
    expect(list.expanded).toBe(first._id);
    expect(alerts.startAlarm).toHaveBeenCalledTimes(1);
    expect(alerts.raiseOrderAlert).toHaveBeenCalledWith("2 commandes à accepter", "Sakiet Ezzit · 19.5 TND");

    list.memory.hydrated = true;
    list.memory.previousStatuses = new Map([first, second].map((o) => [o._id, o.status]));
    processUrgentOrders([second, first], list, t, "fr");
    expect(alerts.raiseOrderAlert).toHaveBeenCalledTimes(1);
    expect(alerts.startAlarm).toHaveBeenCalledTimes(2);
  });

  it("a newly waiting order alerts; the one shown stays in front", () => {
    const list = fakeList({ hydrated: true, urgentIds: new Set([second._id]), activeUrgentId: second._id });
    list.memory.previousStatuses = new Map([[second._id, second.status]]);
    processUrgentOrders([first, second], list, t, "fr");
    expect(list.activeId).toBe(second._id);
    expect(alerts.raiseOrderAlert).toHaveBeenCalledTimes(1);
    expect(findNewUrgentOrder([first, second], { ...list.memory, urgentIds: new Set([second._id]) })).toBe(first);
  });

  it("an empty load clears the queue and stops the alarm", () => {
    const list = fakeList({ hydrated: true, urgentIds: new Set([first._id]), activeUrgentId: first._id });
    list.queue = [first];
    processUrgentOrders([makeOrder()], list, t, "fr");
    expect(list.queue).toEqual([]);
    expect(list.activeId).toBeNull();
    expect(alerts.stopAlarm).toHaveBeenCalledTimes(1);
    expect(list.memory.urgentIds.size).toBe(0);
  });

  it.each([
    ["the shell's home window", true, "main", false],
    ["the shell's active window", true, "active", true],
    ["a browser page", false, "main", true],
  ])("%s handles the queue: %s", (_case, inShell, windowName, handles) => {
    shell.inShell = inShell as boolean;
    shell.windowName = windowName as string;
    const list = fakeList();
    processUrgentOrders([first], list, t, "fr");
    expect(list.queue.length > 0).toBe(handles);
    expect(alerts.startAlarm).toHaveBeenCalledTimes(handles ? 1 : 0);
    expect(alerts.raiseOrderAlert).toHaveBeenCalledTimes(handles ? 1 : 0);
    expect([...list.memory.urgentIds]).toEqual([first._id]);
  });
});

describe("the watcher's memory", () => {
  it("announces the older of two waiting, then a new one, then the oldest again", () => {
    const memory = newWatcherMemory();
    const a = publicOrder({ createdAt: "2026-03-01T10:00:00Z" });
    const b = publicOrder({ createdAt: "2026-03-01T10:05:00Z" });
    const c = publicOrder({ createdAt: "2026-03-01T10:10:00Z" });
    expect(watchPublicOrders([b, a], memory)).toBe(a);
    expect(watchPublicOrders([b, a], memory)).toBeNull();
    expect(watchPublicOrders([c, b, a], memory)).toBe(c);
    expect(watchPublicOrders([c, b, a], memory)).toBe(a);
  });

  it("in a details window never announces the order it shows, and still announces one that starts waiting", () => {
    const a = publicOrder({ createdAt: "2026-03-01T10:00:00Z" });
    const b = publicOrder({ createdAt: "2026-03-01T10:05:00Z" });
    const c = publicOrder({ createdAt: "2026-03-01T10:10:00Z" });
    const memory = newWatcherMemory(a._id);
    // Checks in order: the shown order alone, the same again, with another one waiting since,
    // the oldest (shown) again, a new one, and the shown one's status coming back.
    const checks: [readonly Order[], Order | null][] = [
      [[a], null],
      [[a], null],
      [[b, a], b],
      [[b, a], null],
      [[c, b, a], c],
      [[c, b, a], null],
      [[c, b, { ...a, status: "dispatching" }], b],
      [[c, b, a], null],
    ];
    expect(checks.map(([reply]) => watchPublicOrders(reply, memory))).toEqual(checks.map(([, announced]) => announced));
  });

  it("forgets the announced order once it stops waiting, and announces nothing without public orders", () => {
    const memory = newWatcherMemory();
    const a = publicOrder();
    expect(watchPublicOrders([a], memory)).toBe(a);
    expect(watchPublicOrders([{ ...a, status: "dispatching" }], memory)).toBeNull();
    expect(memory.lastNotifiedId).toBeNull();
    expect(watchPublicOrders([makeOrder()], memory)).toBeNull();
  });
});
