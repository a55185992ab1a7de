import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { OrderStatus } from "../core/contract";

const realtime = vi.hoisted(() => {
  const handlers = new Set<() => void>();
  return {
    handlers,
    subscribeRealtime: (_event: string, handler: () => void) => {
      handlers.add(handler);
      return () => void handlers.delete(handler);
    },
  };
});
vi.mock("../core/realtime", () => ({ subscribeRealtime: realtime.subscribeRealtime }));
vi.mock("../core/session", async () => {
  const { createFakeSessionStore } = await import("../test/fakeSession");
  return { useSessionStore: createFakeSessionStore({ hydrated: true }) };
});

import { apiClient } from "../core/api";
import { I18nProvider } from "../core/i18n";
import { makeOrder } from "../test/orders";
import { CompletedDeliveries } from "./CompletedDeliveries";

const get = vi.spyOn(apiClient, "get");

function reply(statuses: OrderStatus[]) {
  return { data: { data: statuses.map((status, index) => makeOrder({ status, reference: `R-${index}-${status}` })) } };
}

const references = () => [...document.querySelectorAll(".order-card small")].map((node) => node.textContent);
const cards = () => [...document.querySelectorAll(".order-card")];
const expanded = () => cards().map((card) => card.classList.contains("expanded"));

async function renderList() {
  render(
    <I18nProvider>
      <CompletedDeliveries />
    </I18nProvider>,
  );
  await act(async () => {});
  return userEvent.setup({ delay: null });
}

// Twenty inactive orders of which three are delivered.
const MIXED: OrderStatus[] = Array.from({ length: 20 }, (_, index) =>
  [2, 9, 17].includes(index) ? "delivered" : (["cancelled", "returned", "failed"] as const)[index % 3]!,
);

beforeEach(() => {
  get.mockReset();
  realtime.handlers.clear();
});

describe("CompletedDeliveries", () => {
  it("asks for the first 20 inactive orders and shows only the delivered ones, in the reply's order", async () => {
    get.mockResolvedValue(reply(MIXED));
    await renderList();
    expect(get).toHaveBeenCalledWith("/orders/merchant", { params: { active: false, page: 1, limit: 20 } });
    await waitFor(() => expect(references()).toEqual(["R-2-delivered", "R-9-delivered", "R-17-delivered"]));
    // Delivered cards carry no action buttons.
    expect(document.querySelectorAll(".order-card .order-action-row button").length).toBe(0);
  });

  it("one card is expanded at a time; a second click collapses it", async () => {
    get.mockResolvedValue(reply(MIXED));
    const user = await renderList();
    await waitFor(() => expect(cards().length).toBe(3));
    await user.click(cards()[0]!);
    expect(expanded()).toEqual([true, false, false]);
    await user.click(cards()[0]!);
    expect(expanded()).toEqual([false, false, false]);
    await user.click(cards()[0]!);
    await user.click(cards()[1]!);
    expect(expanded()).toEqual([false, true, false]);
  });

  it("a failure shows the empty state without an error; loading shows only before the first answer", async () => {
    let answer!: (value: unknown) => void;
    get.mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const user = await renderList();
    expect(screen.getByText("Chargement...")).toBeTruthy();
    await act(async () => answer(reply(["delivered"])));
    expect(cards().length).toBe(1);
    let fail!: (error: Error) => void;
    get.mockImplementationOnce(() => new Promise((_resolve, reject) => (fail = reject)));
    await user.click(screen.getByRole("button", { name: "Actualiser" }));
    // A later load keeps the list on screen until its answer replaces it.
    expect(screen.queryByText("Chargement...")).toBeNull();
    expect(cards().length).toBe(1);
    await act(async () => fail(new Error("offline")));
    expect(screen.getByText("Aucune livraison terminée").className).toBe("empty");
    expect(document.querySelector(".form-error, .error")).toBeNull();
  });

  it("a burst of status events costs the load under way and one after it", async () => {
    get.mockResolvedValue(reply(["delivered"]));
    await renderList();
    expect(get).toHaveBeenCalledTimes(1);
    const answers: Array<(value: unknown) => void> = [];
    get.mockImplementation(() => new Promise((resolve) => answers.push(resolve)));
    act(() => {
      for (let event = 0; event < 100; event += 1) realtime.handlers.forEach((handler) => handler());
    });
    expect(get).toHaveBeenCalledTimes(2);
    await act(async () => answers[0]!(reply(["delivered"])));
    expect(get).toHaveBeenCalledTimes(3);
    await act(async () => answers[1]!(reply(["delivered", "delivered"])));
    expect(cards().length).toBe(2);
    expect(get).toHaveBeenCalledTimes(3);
  });

  it("reloads on every status event and every 30 s, and stops both at unmount", async () => {
    vi.useFakeTimers();
    try {
      get.mockResolvedValue(reply(["delivered"]));
      const { unmount } = render(
        <I18nProvider>
          <CompletedDeliveries />
        </I18nProvider>,
      );
      await act(async () => {});
      expect(get).toHaveBeenCalledTimes(1);
      act(() => realtime.handlers.forEach((handler) => handler()));
      await act(async () => void vi.advanceTimersByTime(30000));
      expect(get).toHaveBeenCalledTimes(3);
      unmount();
      expect(realtime.handlers.size).toBe(0);
      await act(async () => void vi.advanceTimersByTime(60000));
      expect(get).toHaveBeenCalledTimes(3);
    } finally {
      vi.useRealTimers();
    }
  });
});
