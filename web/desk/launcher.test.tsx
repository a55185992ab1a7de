import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({ fetchActiveOrders: vi.fn(async (): Promise<unknown[]> => []) }));
vi.mock("../core/api", () => ({ fetchActiveOrders: api.fetchActiveOrders }));

const realtime = vi.hoisted(() => {
  const handlers = new Map<string, Set<() => void>>();
  return {
    handlers,
    emit: (event: string) => [...(handlers.get(event) ?? [])].forEach((handler) => handler()),
    subscribeRealtime: (event: string, handler: () => void) => {
      const set = handlers.get(event) ?? new Set();
      handlers.set(event, set);
      set.add(handler);
      return () => void set.delete(handler);
    },
  };
});
vi.mock("../core/realtime", () => ({ subscribeRealtime: realtime.subscribeRealtime }));

vi.mock("../core/session", async () => {
  const { createFakeSessionStore } = await import("../test/fakeSession");
  return { useSessionStore: createFakeSessionStore({ hydrated: true }) };
});

import { I18nProvider } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { ACTIVE_COUNT_KEY, readActiveCount } from "../core/sharedValues";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { LauncherBubbles, LauncherWindow } from "./LauncherWindow";
import { PhoneKeypadWindow } from "./PhoneKeypadWindow";

let shell: FakeShell;

/** The program's commands the page sent (placement requests aside), in order. */
function commands(): string[] {
  return shell.commandNames().filter((name) => !name.startsWith("plugin:") && name !== "place_floating_window");
}

function orders(count: number) {
  return Array.from({ length: count }, (_, index) => ({ _id: `o${index}` }));
}

function signIn(token = "token-1") {
  act(() => useSessionStore.setState({ token, user: { id: "u1", name: "Yasmine" } }));
}

function renderLauncher() {
  render(
    <I18nProvider>
      <LauncherWindow />
    </I18nProvider>,
  );
}

const badge = () => document.querySelector(".bubble-badge")?.textContent ?? null;
const flush = () => act(async () => {});

function storeCountFromAnotherWindow(count: number) {
  const text = JSON.stringify({ count, updatedAt: Date.now() });
  localStorage.setItem(ACTIVE_COUNT_KEY, text);
  act(() => void window.dispatchEvent(new StorageEvent("storage", { key: ACTIVE_COUNT_KEY, newValue: text })));
}

beforeEach(() => {
  localStorage.clear();
  shell = installFakeShell("launcher");
  realtime.handlers.clear();
  api.fetchActiveOrders.mockReset();
  api.fetchActiveOrders.mockResolvedValue([]);
  useSessionStore.setState({ token: null, user: null });
});

describe("LauncherBubbles badge", () => {
  it.each([
    [0, null],
    [7, "7"],
    [99, "99"],
    [100, "99+"],
  ])("count %i shows %j", (count, text) => {
    render(
      <I18nProvider>
        <LauncherBubbles activeCount={count} guarded={async (action) => action()} />
      </I18nProvider>,
    );
    expect(badge()).toBe(text);
    expect(document.querySelector(".bubble-big img")!.getAttribute("src")).toBe("/logo-icon.png");
    expect(document.querySelector(".bubble-big img")!.getAttribute("alt")).toBe("");
  });
});

describe("LauncherWindow", () => {
  it("signed out: mounting and every bubble send show_main and nothing else", async () => {
    renderLauncher();
    await flush();
    const user = userEvent.setup();
    for (const name of ["Nouvelle livraison", "Commandes actives", "Ouvrir l'application"]) {
      await user.click(screen.getByRole("button", { name }));
    }
    expect(commands()).toEqual(["show_main", "show_main", "show_main", "show_main"]);
    expect(api.fetchActiveOrders).not.toHaveBeenCalled();
  });

  it("signed out with a count stored by an earlier session: no badge is ever drawn", async () => {
    localStorage.setItem(ACTIVE_COUNT_KEY, JSON.stringify({ count: 10, updatedAt: Date.now() }));
    const drawn: string[] = [];
    // A badge drawn for one frame is gone by the time the observer runs: its removal is recorded.
    const watch = new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of [...change.addedNodes, ...change.removedNodes]) {
          if (node instanceof Element && (node.matches(".bubble-badge") || node.querySelector(".bubble-badge"))) {
            drawn.push(node.textContent ?? "");
          }
        }
      }
    });
    watch.observe(document.body, { childList: true, subtree: true });
    renderLauncher();
    await flush();
    watch.disconnect();
    expect(drawn).toEqual([]);
    expect(badge()).toBeNull();
  });

  it("signed in: the bubbles open their windows and the count is fetched and shared", async () => {
    api.fetchActiveOrders.mockResolvedValue(orders(3));
    signIn();
    renderLauncher();
    await flush();
    expect(badge()).toBe("3");
    expect(readActiveCount()).toBe(3);
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Nouvelle livraison" }));
    await user.click(screen.getByRole("button", { name: "Commandes actives" }));
    await user.click(screen.getByRole("button", { name: "Ouvrir l'application" }));
    expect(commands()).toEqual(["show_create", "show_active", "show_main"]);
  });

  it("refreshes on order events and every 30 s; a failed refresh keeps the badge", async () => {
    vi.useFakeTimers();
    try {
      api.fetchActiveOrders.mockResolvedValue(orders(1));
      signIn();
      renderLauncher();
      await flush();
      api.fetchActiveOrders.mockResolvedValue(orders(2));
      act(() => realtime.emit("order:status:changed"));
      await flush();
      expect(badge()).toBe("2");
      api.fetchActiveOrders.mockResolvedValue(orders(4));
      act(() => realtime.emit("order:driver:changed"));
      await flush();
      expect(badge()).toBe("4");
      api.fetchActiveOrders.mockRejectedValue(new Error("offline"));
      await act(async () => void vi.advanceTimersByTime(30000));
      expect(badge()).toBe("4");
      expect(api.fetchActiveOrders).toHaveBeenCalledTimes(4);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a burst of order events of both kinds costs the refresh under way and one after it", async () => {
    signIn();
    renderLauncher();
    await flush();
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(1);
    const answers: Array<(value: ReturnType<typeof orders>) => void> = [];
    api.fetchActiveOrders.mockImplementation(() => new Promise((resolve) => answers.push(resolve)));
    act(() => {
      for (let event = 0; event < 50; event += 1) {
        realtime.emit("order:status:changed");
        realtime.emit("order:driver:changed");
      }
    });
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(2);
    await act(async () => answers[0]!(orders(1)));
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(3);
    await act(async () => answers[1]!(orders(5)));
    expect(badge()).toBe("5");
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(3);
  });

  it("follows the count another window stores, without a request of its own", async () => {
    signIn();
    renderLauncher();
    await flush();
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(1);
    storeCountFromAnotherWindow(7);
    expect(badge()).toBe("7");
    expect(api.fetchActiveOrders).toHaveBeenCalledTimes(1);
  });

  it("a sign-out elsewhere clears the badge, stops listening and brings main forward", async () => {
    api.fetchActiveOrders.mockResolvedValue(orders(5));
    signIn();
    renderLauncher();
    await flush();
    expect(badge()).toBe("5");
    act(() => useSessionStore.setState({ token: null, user: null }));
    await flush();
    expect(badge()).toBeNull();
    expect(commands()).toEqual(["show_main"]);
    expect(realtime.handlers.get("order:status:changed")?.size).toBe(0);
    storeCountFromAnotherWindow(9);
    expect(badge()).toBeNull();
    // The shared value stays as it was: only a fetch or another window writes it.
    expect(readActiveCount()).toBe(9);
  });

  it("drops a count that arrives after the token changed", async () => {
    let answerOld!: (value: unknown[]) => void;
    api.fetchActiveOrders.mockImplementationOnce(() => new Promise((resolve) => (answerOld = resolve)));
    api.fetchActiveOrders.mockResolvedValueOnce(orders(2));
    signIn("old");
    renderLauncher();
    signIn("new");
    await flush();
    expect(badge()).toBe("2");
    await act(async () => answerOld(orders(8)));
    expect(badge()).toBe("2");
    expect(readActiveCount()).toBe(2);
  });

  it("a press on a bubble never drags; the background and the drag button do", async () => {
    signIn();
    renderLauncher();
    await flush();
    const user = userEvent.setup();
    const drags = () => shell.callsOf("plugin:window|start_dragging").length;
    await user.pointer({ keys: "[MouseLeft>]", target: screen.getByRole("button", { name: "Nouvelle livraison" }) });
    await user.pointer({ keys: "[/MouseLeft]" });
    await user.pointer({ keys: "[MouseLeft>]", target: screen.getByRole("button", { name: "Commandes actives" }) });
    await user.pointer({ keys: "[/MouseLeft]" });
    expect(drags()).toBe(0);
    await user.pointer({ keys: "[MouseLeft>]", target: document.querySelector(".launcher")! });
    await user.pointer({ keys: "[/MouseLeft]" });
    await user.pointer({ keys: "[MouseLeft>]", target: screen.getByRole("button", { name: "Déplacer" }) });
    await user.pointer({ keys: "[/MouseLeft]" });
    expect(drags()).toBe(2);
  });
});

describe("PhoneKeypadWindow", () => {
  it("lays the keys out 1-9, clear, 0, backspace and forwards each press in order", async () => {
    shell = installFakeShell("phone-keypad");
    render(
      <I18nProvider>
        <PhoneKeypadWindow />
      </I18nProvider>,
    );
    const keys = [...document.querySelectorAll(".keypad-grid button")];
    expect(keys.map((key) => key.getAttribute("aria-label") ?? key.textContent)).toEqual([
      "1", "2", "3", "4", "5", "6", "7", "8", "9", "Effacer", "0", "Supprimer",
    ]);
    const user = userEvent.setup();
    for (const name of ["1", "2", "Effacer", "0", "Supprimer"]) await user.click(screen.getByRole("button", { name }));
    await user.click(screen.getByRole("button", { name: "Fermer" }));
    expect(shell.callsOf("phone_keypad_press").map((call) => call.args.action)).toEqual(["1", "2", "clear", "0", "backspace"]);
    expect(commands()).toEqual([...Array(5).fill("phone_keypad_press"), "hide_phone_keypad"]);
  });
});
