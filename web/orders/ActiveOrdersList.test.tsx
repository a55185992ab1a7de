import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./alerts", () => import("../test/fakeAlerts"));

const api = vi.hoisted(() => ({
  fetchActiveOrders: vi.fn(),
  postOrderCancel: vi.fn(),
  postOrderReady: vi.fn(),
  postMerchantResponse: vi.fn(),
}));
vi.mock("../core/api", async (importOriginal) => ({ ...(await importOriginal<typeof import("../core/api")>()), ...api }));

vi.mock("../core/realtime", () => import("../test/fakeRealtime"));

import { ACTIVE_COUNT_KEY, SELECT_ORDER_KEY } from "../core/sharedValues";
import * as alerts from "../test/fakeAlerts";
import { clearRealtime, emitRealtime as emit, subscriberCount } from "../test/fakeRealtime";
import { I18nProvider } from "../core/i18n";
import type { Order } from "../core/contract";
import { ANSWER_LIMIT } from "../test/answerLimit";
import { makeOrder, publicOrder } from "../test/orders";
import { ActiveOrdersList } from "./ActiveOrdersList";
import { ANSWER_GUARD_MS } from "./answerGuard";


function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function httpError(status: number, message?: string) {
  return Object.assign(new Error(`Request failed with status code ${status}`), {
    isAxiosError: true,
    response: { status, data: message ? { error: { message } } : {} },
  });
}

function renderList() {
  return render(
    <I18nProvider>
      <ActiveOrdersList floating />
    </I18nProvider>,
  );
}

const accepted = makeOrder({ status: "accepted", reference: "DRV-1", driverId: { name: "Karim", phone: "22111222" } });
const dispatching = makeOrder({ reference: "DRV-2" });
const offered = makeOrder({ status: "offered", reference: "DRV-3", orderType: "inbound" });

async function shows(reference: string) {
  await screen.findAllByText(reference);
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
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("loads", () => {
  it("the first load notifies nothing; a status change is notified once with its title and body", async () => {
    api.fetchActiveOrders.mockResolvedValue([accepted, dispatching]);
    renderList();
    await shows("DRV-1");
    expect(alerts.showNotification).not.toHaveBeenCalled();
    expect(JSON.parse(localStorage.getItem(ACTIVE_COUNT_KEY)!).count).toBe(2);

    const ready = { ...accepted, status: "ready_for_pickup" } as Order;
    api.fetchActiveOrders.mockResolvedValue([ready, dispatching]);
    await act(async () => emit("order:status:changed", { orderId: accepted._id }));
    await screen.findByText("Prête pour ramassage");
    // The poll (or a second event) sees the same state: no second notification.
    await act(async () => emit("order:status:changed", { orderId: accepted._id }));
    await waitFor(() => expect(api.fetchActiveOrders).toHaveBeenCalledTimes(3));
    expect(alerts.showNotification.mock.calls).toEqual([["Commandes actives · DRV-1", "Prête pour ramassage"]]);
  });

  it("a public order leaving the waiting state is notified like any order; one entering it is not", async () => {
    const waiting = publicOrder({ reference: "PUB-1" });
    api.fetchActiveOrders.mockResolvedValue([waiting, dispatching]);
    renderList();
    await shows("DRV-2");
    api.fetchActiveOrders.mockResolvedValue([
      { ...waiting, status: "dispatching" },
      { ...dispatching, source: "public_page", status: "pending_merchant_acceptance" },
    ]);
    await act(async () => emit("order:status:changed", {}));
    await waitFor(() => expect(alerts.showNotification).toHaveBeenCalledTimes(1));
    expect(alerts.showNotification).toHaveBeenCalledWith("Commandes actives · PUB-1", "Recherche chauffeur");
  });

  it("a failed silent load keeps the orders without a message; with none shown it shows the error", async () => {
    api.fetchActiveOrders.mockResolvedValue([accepted, dispatching, offered]);
    const { unmount } = renderList();
    await shows("DRV-3");
    api.fetchActiveOrders.mockRejectedValue(httpError(500, "Panne du serveur"));
    await act(async () => emit("order:status:changed", {}));
    await waitFor(() => expect(api.fetchActiveOrders).toHaveBeenCalledTimes(2));
    expect(screen.getAllByRole("article")).toHaveLength(3);
    expect(document.querySelector(".error")).toBeNull();
    unmount();

    api.fetchActiveOrders.mockResolvedValueOnce([]);
    renderList();
    await screen.findByText("Aucune commande active");
    await act(async () => emit("order:status:changed", {}));
    expect((await screen.findByText("Panne du serveur")).classList.contains("error")).toBe(true);
  });

  it("a failed full load shows the back end's message, else the client's, with the refresh button", async () => {
    api.fetchActiveOrders.mockRejectedValueOnce(httpError(503));
    renderList();
    expect((await screen.findByText("Request failed with status code 503")).classList.contains("error")).toBe(true);
    api.fetchActiveOrders.mockResolvedValue([dispatching]);
    await userEvent.click(screen.getByRole("button", { name: "Actualiser" }));
    await shows("DRV-2");
  });

  it("an older reply never replaces a newer one: no order comes back, no status is notified twice", async () => {
    api.fetchActiveOrders.mockResolvedValueOnce([accepted, dispatching]);
    renderList();
    await shows("DRV-1");
    const slow = deferred<Order[]>();
    const fast = deferred<Order[]>();
    api.fetchActiveOrders.mockReturnValueOnce(slow.promise).mockReturnValueOnce(fast.promise);
    await act(async () => emit("order:status:changed", {})); // silent load, slow
    await userEvent.click(screen.getByRole("button", { name: "Actualiser" })); // full load, fast
    const cancelledGone = [{ ...accepted, status: "ready_for_pickup" } as Order];
    await act(async () => fast.resolve(cancelledGone));
    await screen.findByText("Prête pour ramassage");
    await act(async () => slow.resolve([{ ...accepted, status: "ready_for_pickup" } as Order, dispatching]));
    await act(async () => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(screen.queryByText("DRV-2")).toBeNull();
    expect(alerts.showNotification).toHaveBeenCalledTimes(1);
    expect(JSON.parse(localStorage.getItem(ACTIVE_COUNT_KEY)!).count).toBe(1);
  });

  it("silent loads asked while one runs share one follow-up load", async () => {
    api.fetchActiveOrders.mockResolvedValueOnce([dispatching]);
    renderList();
    await shows("DRV-2");
    const running = deferred<Order[]>();
    api.fetchActiveOrders.mockReturnValueOnce(running.promise).mockResolvedValue([dispatching, offered]);
    await act(async () => {
      for (let i = 0; i < 5; i += 1) emit("order:status:changed", {});
    });
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(2);
    await act(async () => running.resolve([dispatching]));
    await shows("DRV-3");
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(3);
  });

  it("polls every 30 s and stops everything when it goes away", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    api.fetchActiveOrders.mockResolvedValue([dispatching]);
    const { unmount } = renderList();
    await shows("DRV-2");
    await act(async () => vi.advanceTimersByTime(30_000));
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(2);
    unmount();
    expect(subscriberCount("order:status:changed")).toBe(0);
    expect(subscriberCount("order:driver:changed")).toBe(0);
    expect(alerts.stopAlarm).toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTime(90_000));
    window.dispatchEvent(new StorageEvent("storage", { key: SELECT_ORDER_KEY }));
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(2);
  });
});

describe("driver changes and the selected order", () => {
  it.each([
    [{ orderId: "x", reference: "DRV-7", newDriverName: "Sami" }, "Commandes actives · DRV-7", "Driver changed: Sami"],
    [{ orderId: "x", reference: "DRV-7" }, "Commandes actives · DRV-7", "Driver changed"],
    [{ orderId: "x" }, "Commandes actives ·", "Driver changed"],
  ])("%o notifies %s / %s after a reload", async (payload, title, body) => {
    api.fetchActiveOrders.mockResolvedValue([dispatching]);
    renderList();
    await shows("DRV-2");
    await act(async () => emit("order:driver:changed", payload));
    await waitFor(() => expect(alerts.showNotification).toHaveBeenCalledWith(title, body));
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(2);
  });

  it("another window's selected order expands here and reloads; an empty one only reloads", async () => {
    api.fetchActiveOrders.mockResolvedValue([dispatching, offered]);
    renderList();
    await shows("DRV-3");
    expect(document.querySelector(".order-card.expanded")).toBeNull();
    localStorage.setItem(SELECT_ORDER_KEY, JSON.stringify({ orderId: offered._id, updatedAt: 1 }));
    await act(async () => window.dispatchEvent(new StorageEvent("storage", { key: SELECT_ORDER_KEY })));
    await waitFor(() => expect(document.querySelector(".order-card.expanded")).not.toBeNull());
    expect(within(document.querySelector(".order-card.expanded") as HTMLElement).getAllByText("DRV-3").length).toBeGreaterThan(0);
    localStorage.setItem(SELECT_ORDER_KEY, JSON.stringify({ orderId: "", updatedAt: 2 }));
    await act(async () => window.dispatchEvent(new StorageEvent("storage", { key: SELECT_ORDER_KEY })));
    await waitFor(() => expect(api.fetchActiveOrders).toHaveBeenCalledTimes(3));
    expect(document.querySelector(".order-card.expanded")).not.toBeNull();
  });

  it("the stored selected order starts expanded; a click toggles, buttons do not", async () => {
    localStorage.setItem(SELECT_ORDER_KEY, JSON.stringify({ orderId: dispatching._id, updatedAt: 1 }));
    api.fetchActiveOrders.mockResolvedValue([dispatching, offered]);
    renderList();
    await shows("DRV-2");
    const [first, second] = screen.getAllByRole("article") as [HTMLElement, HTMLElement];
    expect(first.classList.contains("expanded")).toBe(true);
    await userEvent.click(second);
    expect(second.classList.contains("expanded")).toBe(true);
    expect(first.classList.contains("expanded")).toBe(false);
    vi.mocked(window.confirm).mockReturnValue(false);
    await userEvent.click(within(second).getAllByRole("button", { name: "Annuler" })[0]!);
    expect(second.classList.contains("expanded")).toBe(true);
  });
});

describe("cancel and mark ready", () => {
  it("cancel asks with the reference, posts and reloads; declined sends nothing", async () => {
    api.fetchActiveOrders.mockResolvedValue([dispatching]);
    api.postOrderCancel.mockResolvedValue({});
    renderList();
    await shows("DRV-2");
    vi.mocked(window.confirm).mockReturnValueOnce(false);
    await userEvent.click(screen.getByRole("button", { name: "Annuler" }));
    expect(window.confirm).toHaveBeenCalledWith("Annuler cette commande ? DRV-2");
    expect(api.postOrderCancel).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole("button", { name: "Annuler" }));
    expect(api.postOrderCancel).toHaveBeenCalledWith(dispatching._id);
    await waitFor(() => expect(api.fetchActiveOrders).toHaveBeenCalledTimes(2));
  });

  it("a failed cancel tells the merchant the back end's reason and keeps the list", async () => {
    api.fetchActiveOrders.mockResolvedValue([dispatching]);
    api.postOrderCancel.mockRejectedValue(httpError(409, "Cette commande ne peut plus être annulée"));
    renderList();
    await shows("DRV-2");
    await userEvent.click(screen.getByRole("button", { name: "Annuler" }));
    await waitFor(() => expect(window.alert).toHaveBeenCalledWith("Cette commande ne peut plus être annulée"));
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(1);
    expect(screen.getByText("DRV-2")).toBeTruthy();
  });

  it("mark ready exists only for an outbound accepted order with a driver; a failure alerts its fixed text", async () => {
    const idOnly = makeOrder({ status: "accepted", reference: "DRV-8", driverId: "driver-sami" });
    const noDriver = makeOrder({ status: "accepted", reference: "DRV-9" });
    const inbound = makeOrder({ status: "accepted", reference: "DRV-10", orderType: "inbound", driverId: "d" });
    api.fetchActiveOrders.mockResolvedValue([accepted, idOnly, noDriver, inbound]);
    api.postOrderReady.mockRejectedValue(httpError(409, "Refusé"));
    renderList();
    await shows("DRV-1");
    const ready = screen.getAllByRole("button", { name: "Prête" });
    expect(ready).toHaveLength(2);
    vi.mocked(window.confirm).mockReturnValueOnce(false);
    await userEvent.click(ready[0]!);
    expect(window.confirm).toHaveBeenCalledWith("Marquer cette commande prête ? Le chauffeur sera notifié.");
    expect(api.postOrderReady).not.toHaveBeenCalled();
    await userEvent.click(ready[0]!);
    await waitFor(() => expect(window.alert).toHaveBeenCalledWith("Impossible de marquer la commande prête"));
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(1);
  });
});

describe("the urgent queue in a browser list", () => {
  // The answers of an order just shown wait for the guard: time is driven past it, and the test
  // waits until the alert shows them live, before a press.
  beforeEach(() => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
  });
  async function passGuard() {
    await act(async () => vi.advanceTimersByTime(ANSWER_GUARD_MS));
    await waitFor(() => expect(document.querySelector(".urgent-buttons [aria-disabled]")).toBeNull(), ANSWER_LIMIT);
  }

  const older = publicOrder({ reference: "PUB-1", createdAt: "2026-03-01T10:00:00Z", thirdParty: { name: "Mehdi", phone: "24680135" } });
  const newer = publicOrder({ reference: "PUB-2", createdAt: "2026-03-01T10:05:00Z" });

  it("shows the oldest, accepts at once, refuses only after a confirmation, and empties with the alarm", async () => {
    api.fetchActiveOrders.mockResolvedValue([newer, older, dispatching]);
    api.postMerchantResponse.mockResolvedValue({});
    renderList();
    const alert = await screen.findByRole("alertdialog");
    expect(within(alert).getByRole("heading").textContent).toBe("2 commandes à accepter");
    expect(within(alert).getByText("PUB-1")).toBeTruthy();
    expect(alert.querySelectorAll(".urgent-lines .info strong")[1]!.textContent).toBe("Mehdi · 24680135");
    expect(alerts.startAlarm).toHaveBeenCalled();
    expect(alerts.raiseOrderAlert).toHaveBeenCalledTimes(1);

    vi.mocked(window.confirm).mockReturnValueOnce(false);
    await passGuard();
    await userEvent.click(within(alert).getByRole("button", { name: "Refuser" }));
    expect(window.confirm).toHaveBeenCalledWith("Refuser cette commande ?");
    expect(api.postMerchantResponse).not.toHaveBeenCalled();

    api.fetchActiveOrders.mockResolvedValue([newer, { ...older, status: "dispatching" }, dispatching]);
    const confirms = vi.mocked(window.confirm).mock.calls.length;
    await userEvent.click(within(alert).getByRole("button", { name: "Accepter" }));
    expect(vi.mocked(window.confirm).mock.calls.length).toBe(confirms);
    expect(api.postMerchantResponse).toHaveBeenCalledWith(older._id, true);
    await waitFor(() => expect(within(screen.getByRole("alertdialog")).getByText("PUB-2")).toBeTruthy());
    expect(within(screen.getByRole("alertdialog")).getByRole("heading").textContent).toBe("Nouvelle commande à accepter");

    api.fetchActiveOrders.mockResolvedValue([dispatching]);
    await passGuard();
    await userEvent.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Refuser" }));
    expect(api.postMerchantResponse).toHaveBeenLastCalledWith(newer._id, false);
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
    expect(alerts.stopAlarm).toHaveBeenCalled();
  });

  it("an order that comes to the front as the merchant presses is not answered by that press; one after the guard answers it", async () => {
    vi.useFakeTimers(); // time moves only when the test drives it
    // A press as the pointer makes it: down on the button, then its click.
    const press = (name: string) => {
      const button = within(screen.getByRole("alertdialog")).getByRole("button", { name });
      fireEvent.pointerDown(button);
      fireEvent.click(button, { detail: 1 });
    };
    const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
    api.fetchActiveOrders.mockResolvedValue([newer, older]);
    api.postMerchantResponse.mockResolvedValue({});
    renderList();
    await settle();
    const alert = screen.getByRole("alertdialog");
    await act(() => vi.advanceTimersByTimeAsync(ANSWER_GUARD_MS));
    api.fetchActiveOrders.mockResolvedValue([newer, { ...older, status: "dispatching" }]);
    press("Accepter");
    await settle();
    expect(within(alert).getByText("PUB-2")).toBeTruthy();

    press("Refuser");
    await settle();
    expect(window.confirm).not.toHaveBeenCalled();
    expect(api.postMerchantResponse.mock.calls).toEqual([[older._id, true]]);

    await act(() => vi.advanceTimersByTimeAsync(ANSWER_GUARD_MS));
    press("Refuser");
    expect(window.confirm).toHaveBeenCalledWith("Refuser cette commande ?");
    expect(api.postMerchantResponse.mock.calls).toEqual([[older._id, true], [newer._id, false]]);
  });

  it("view stops the alarm, expands and stores the order; the next refresh starts the alarm again", async () => {
    api.fetchActiveOrders.mockResolvedValue([older, dispatching]);
    renderList();
    const alert = await screen.findByRole("alertdialog");
    alerts.startAlarm.mockClear();
    await userEvent.click(within(alert).getByRole("button", { name: "Voir" }));
    expect(alerts.stopAlarm).toHaveBeenCalledTimes(1);
    expect(JSON.parse(localStorage.getItem(SELECT_ORDER_KEY)!).orderId).toBe(older._id);
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    await act(async () => emit("order:status:changed", {}));
    await waitFor(() => expect(alerts.startAlarm).toHaveBeenCalledTimes(1));
    expect(alerts.raiseOrderAlert).toHaveBeenCalledTimes(1);
  });

  it("the buttons are disabled while an answer is under way", async () => {
    api.fetchActiveOrders.mockResolvedValue([older]);
    const answer = deferred<unknown>();
    api.postMerchantResponse.mockReturnValue(answer.promise);
    renderList();
    const alert = await screen.findByRole("alertdialog");
    await passGuard();
    await userEvent.click(within(alert).getByRole("button", { name: "Accepter" }));
    for (const button of within(alert).getAllByRole("button")) expect((button as HTMLButtonElement).disabled).toBe(true);
    await act(async () => answer.reject(httpError(409, "Cette commande n'attend pas de réponse")));
    for (const button of within(alert).getAllByRole("button")) expect((button as HTMLButtonElement).disabled).toBe(false);
    expect(window.alert).toHaveBeenCalledWith("Cette commande n'attend pas de réponse");
  });
});
