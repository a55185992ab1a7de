import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({ fetchOrder: vi.fn(), postOrderReady: vi.fn(), fetchActiveOrders: vi.fn() }));
vi.mock("../core/api", async (importOriginal) => ({ ...(await importOriginal<typeof import("../core/api")>()), ...api }));

vi.mock("../core/realtime", () => import("../test/fakeRealtime"));

vi.mock("./alerts", () => import("../test/fakeAlerts"));

const shell = vi.hoisted(() => ({ inShell: true, windowName: "main", openWindow: vi.fn(async () => {}) }));
vi.mock("../core/bridge", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../core/bridge")>()),
  isDesktopShell: () => shell.inShell,
  openWindow: shell.openWindow,
  get currentWindowName() {
    return shell.windowName;
  },
}));

import * as alerts from "../test/fakeAlerts";
import { clearRealtime, emitRealtime as emit, subscriberCount } from "../test/fakeRealtime";
import { I18nProvider } from "../core/i18n";
import { SELECT_ORDER_KEY } from "../core/sharedValues";
import { makeOrder, publicOrder } from "../test/orders";
import { OrderDetailsWindow } from "./OrderDetailsWindow";
import { PublicOrderWatcher } from "./PublicOrderWatcher";
import { EmbeddedActiveOrders } from "./EmbeddedActiveOrders";


const order = makeOrder({ _id: "order-a", reference: "DRV-A", status: "accepted", driverId: "driver-sami" });

function openDetails(orderId: string | null) {
  window.history.replaceState(null, "", orderId === null ? "/?window=details" : `/?window=details&orderId=${orderId}`);
  render(
    <I18nProvider>
      <OrderDetailsWindow />
    </I18nProvider>,
  );
}

beforeEach(() => {
  vi.clearAllMocks();
  clearRealtime();
  localStorage.clear();
  vi.spyOn(window, "confirm").mockReturnValue(true);
  vi.spyOn(window, "alert").mockImplementation(() => {});
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("details window", () => {
  it("refetches on its own order's events only", async () => {
    api.fetchOrder.mockResolvedValue(order);
    openDetails("order-a");
    await screen.findByText("Acceptée", { selector: ".status" });
    expect(api.fetchOrder).toHaveBeenCalledWith("order-a");
    await act(async () => emit("order:driver:changed", { orderId: "order-b" }));
    await act(async () => emit("order:status:changed", { orderId: "order-b" }));
    expect(api.fetchOrder).toHaveBeenCalledTimes(1);
    api.fetchOrder.mockResolvedValue({ ...order, status: "picked_up" });
    await act(async () => emit("order:status:changed", { orderId: "order-a" }));
    await screen.findByText("Ramassée", { selector: ".status" });
    api.fetchOrder.mockRejectedValue(new Error("Network Error"));
    await act(async () => emit("order:driver:changed", { orderId: "order-a" }));
    await waitFor(() => expect(api.fetchOrder).toHaveBeenCalledTimes(3));
    expect(screen.getByText("Ramassée", { selector: ".status" })).toBeTruthy();
  });

  it("mark ready shows the reply at once and stores it as the selected order", async () => {
    api.fetchOrder.mockResolvedValue(order);
    api.postOrderReady.mockResolvedValue({ ...order, status: "ready_for_pickup" });
    openDetails("order-a");
    await userEvent.click(await screen.findByRole("button", { name: "Prête" }));
    await screen.findByText("Prête pour ramassage", { selector: ".status" });
    expect(JSON.parse(localStorage.getItem(SELECT_ORDER_KEY)!).orderId).toBe("order-a");
    expect(screen.queryByRole("button", { name: "Prête" })).toBeNull();
  });

  // The back end has done it: neither a full storage nor a reply without the order turns it into a failure.
  it.each([
    ["the selected order cannot be stored", { ...order, status: "ready_for_pickup" }, true],
    ["the reply is not an order record (the order is fetched again)", null, false],
  ])("a mark ready the back end accepted is never reported failed when %s", async (_name, reply, storageFull) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    if (storageFull) {
      vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
        throw new DOMException("full", "QuotaExceededError");
      });
    }
    api.fetchOrder.mockResolvedValueOnce(order).mockResolvedValue({ ...order, status: "ready_for_pickup" });
    api.postOrderReady.mockResolvedValue(reply);
    openDetails("order-a");
    await userEvent.click(await screen.findByRole("button", { name: "Prête" }));
    await screen.findByText("Prête pour ramassage", { selector: ".status" });
    expect(window.alert).not.toHaveBeenCalled();
    expect(api.fetchOrder).toHaveBeenCalledTimes(reply ? 1 : 2);
    if (storageFull) expect(error).toHaveBeenCalledWith("selected order not stored", expect.any(DOMException));
    else expect(JSON.parse(localStorage.getItem(SELECT_ORDER_KEY)!).orderId).toBe("order-a");
  });

  it("a failed mark ready alerts and keeps the order; declining sends nothing", async () => {
    api.fetchOrder.mockResolvedValue(order);
    api.postOrderReady.mockRejectedValue(new Error("boom"));
    openDetails("order-a");
    const ready = await screen.findByRole("button", { name: "Prête" });
    vi.mocked(window.confirm).mockReturnValueOnce(false);
    await userEvent.click(ready);
    expect(api.postOrderReady).not.toHaveBeenCalled();
    await userEvent.click(ready);
    await waitFor(() => expect(window.alert).toHaveBeenCalledWith("Impossible de marquer la commande prête"));
    expect(screen.getByText("Acceptée", { selector: ".status" })).toBeTruthy();
  });

  it("a failed load reads the not-found text; without an order id it keeps loading and asks nothing", async () => {
    api.fetchOrder.mockRejectedValue(new Error("404"));
    openDetails("order-z");
    await screen.findByText("Commande introuvable");
    cleanup();
    vi.clearAllMocks();
    openDetails(null);
    expect(screen.getByText("Chargement...")).toBeTruthy();
    expect(api.fetchOrder).not.toHaveBeenCalled();
  });

  it("unsubscribes when it goes away", async () => {
    api.fetchOrder.mockResolvedValue(order);
    openDetails("order-a");
    await screen.findByText("DRV-A");
    cleanup();
    expect(subscriberCount("order:status:changed")).toBe(0);
    expect(subscriberCount("order:driver:changed")).toBe(0);
  });
});

describe("public-order watcher", () => {
  function watch() {
    return render(
      <I18nProvider>
        <PublicOrderWatcher />
      </I18nProvider>,
    );
  }

  it("a new public order brings the active window forward and notifies once", async () => {
    const waiting = publicOrder({ reference: "PUB-1", deliveryFee: 7, publicOrderSubtotal: 12.5 });
    api.fetchActiveOrders.mockResolvedValue([waiting]);
    watch();
    await waitFor(() => expect(alerts.showNotification).toHaveBeenCalledWith("Nouvelle commande à accepter · PUB-1", "Centre-ville · 19.5 TND"));
    expect(shell.openWindow).toHaveBeenCalledWith("active");
    await act(async () => emit("order:status:changed", {}));
    await waitFor(() => expect(api.fetchActiveOrders).toHaveBeenCalledTimes(2));
    expect(shell.openWindow).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["the active window", true, "active"],
    ["a browser page", false, "main"],
  ])("does nothing in %s", async (_case, inShell, windowName) => {
    shell.inShell = inShell;
    shell.windowName = windowName;
    api.fetchActiveOrders.mockResolvedValue([publicOrder()]);
    watch();
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(api.fetchActiveOrders).not.toHaveBeenCalled();
    expect(subscriberCount("order:status:changed")).toBe(0);
    shell.inShell = true;
    shell.windowName = "main";
  });

  it("stops listening and polling when it goes away", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    api.fetchActiveOrders.mockResolvedValue([]);
    const { unmount } = watch();
    await waitFor(() => expect(api.fetchActiveOrders).toHaveBeenCalledTimes(1));
    expect(subscriberCount("order:status:changed")).toBe(1);
    unmount();
    expect(subscriberCount("order:status:changed")).toBe(0);
    await act(async () => vi.advanceTimersByTime(90_000));
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
  });

  it("a failed check is ignored", async () => {
    api.fetchActiveOrders.mockRejectedValue(new Error("Network Error"));
    watch();
    await waitFor(() => expect(api.fetchActiveOrders).toHaveBeenCalled());
    expect(shell.openWindow).not.toHaveBeenCalled();
  });
});

describe("embedded active orders", () => {
  it.each([
    ["web mode opens the layout's tab", true, "Commandes actives"],
    ["the shell floats the panel", false, "Flottant"],
  ])("%s", async (_case, web, text) => {
    api.fetchActiveOrders.mockResolvedValue([]);
    const onOpen = vi.fn();
    render(
      <I18nProvider>
        <EmbeddedActiveOrders web={web} onOpen={onOpen} />
      </I18nProvider>,
    );
    expect(screen.getByRole("heading", { level: 2 }).textContent).toBe("Commandes actives");
    await userEvent.click(screen.getByRole("button", { name: text }));
    expect(onOpen).toHaveBeenCalledTimes(web ? 1 : 0);
    expect(shell.openWindow).toHaveBeenCalledTimes(web ? 0 : 1);
    if (!web) expect(shell.openWindow).toHaveBeenCalledWith("active");
    await screen.findByText("Aucune commande active");
  });
});
