import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({
  windowName: { value: "main" },
  inShell: { value: true },
  calls: [] as string[],
  showMainWindow: vi.fn(async () => {}),
  ensureAutostart: vi.fn(async () => {}),
  listeners: new Map<string, (payload: unknown) => void>(),
  unlisten: vi.fn(async () => {}),
  listenGate: { value: null as null | Promise<void> },
}));

vi.mock("../core/bridge", () => ({
  get currentWindowName() {
    return shell.windowName.value;
  },
  currentWindowLabel: () => shell.windowName.value,
  isDesktopShell: () => shell.inShell.value,
  showMainWindow: shell.showMainWindow,
  ensureAutostart: shell.ensureAutostart,
  placeFloatingWindow: vi.fn(async () => {}),
  nudgeFloatingWindow: vi.fn(async () => {}),
  requestFloatingReset: vi.fn(async () => {}),
  startWindowDrag: vi.fn(async () => {}),
  startWindowResize: vi.fn(async () => {}),
  closeCurrentWindow: vi.fn(async () => {}),
  hidePhoneKeypad: vi.fn(async () => {}),
  openWindow: vi.fn(async () => {}),
  sendKeypadPress: vi.fn(async () => {}),
  listenShellEvent: vi.fn(async (event: string, handler: (payload: unknown) => void) => {
    if (shell.listenGate.value) await shell.listenGate.value;
    shell.listeners.set(event, handler);
    return shell.unlisten;
  }),
}));

const realtime = vi.hoisted(() => ({ get: vi.fn(() => null), disconnect: vi.fn() }));
vi.mock("../core/realtime", () => ({
  getRealtimeSocket: realtime.get,
  disconnectRealtime: realtime.disconnect,
  subscribeRealtime: () => () => {},
}));

const env = vi.hoisted(() => ({ value: "production" }));
vi.mock("../core/environment", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../core/environment")>()),
  getEnvironment: () => env.value,
}));

vi.mock("../core/session", async () => {
  const { createFakeSessionStore } = await import("../test/fakeSession");
  return { useSessionStore: createFakeSessionStore({ hydrated: false }) };
});

const viewFault = vi.hoisted(() => ({ value: false }));
vi.mock("../orders/ActiveOrdersWindow", () => ({
  ActiveOrdersWindow: () => {
    if (viewFault.value) throw new Error("the view cannot draw");
    return <i data-placeholder="active-orders" />;
  },
}));
vi.mock("../orders/OrderDetailsWindow", () => ({ OrderDetailsWindow: () => <i data-placeholder="order-details" /> }));
vi.mock("../orders/PublicOrderWatcher", () => ({ PublicOrderWatcher: () => <i data-testid="watcher" /> }));
vi.mock("../desk/UpdateStatusBanner", () => ({ UpdateStatusBanner: () => <i data-testid="update-banner" /> }));
vi.mock("../orders/NewDeliveryForm", () => ({ NewDeliveryForm: () => <div data-placeholder="new-delivery" /> }));

import { App } from "./App";
import { I18nProvider, useDesktopI18n } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { FLOATING_LAYOUT_KEY } from "../desk/floating";

const initial = useSessionStore.getState();

function renderApp(extra?: React.ReactNode) {
  return render(
    <I18nProvider>
      <App />
      {extra}
    </I18nProvider>,
  );
}

function signIn(mustChangePassword = false) {
  act(() => useSessionStore.setState({ token: "tok", user: { id: "u1", name: "Ali", mustChangePassword } }));
}

beforeEach(() => {
  localStorage.clear();
  vi.clearAllMocks();
  shell.windowName.value = "main";
  shell.inShell.value = true;
  shell.listeners.clear();
  shell.listenGate.value = null;
  env.value = "production";
  viewFault.value = false;
  useSessionStore.setState(initial, true);
});

describe("window router", () => {
  it.each([
    ["main", "login"],
    ["", "login"],
    ["unknown", "login"],
    ["launcher", "launcher"],
    ["phone-keypad", "phone-keypad"],
    ["create", "guard"],
    ["active", "guard"],
    ["details", "guard"],
  ])("window %j shows %s", (name, page) => {
    shell.windowName.value = name;
    renderApp();
    const found = {
      login: !!document.querySelector("main.main.login"),
      launcher: !!document.querySelector(".launcher .bubble-big"),
      "phone-keypad": !!document.querySelector(".phone-keypad .keypad-grid"),
      guard: screen.queryByText("Connexion requise") !== null,
    };
    expect(Object.entries(found).filter(([, shown]) => shown).map(([key]) => key)).toEqual([page]);
  });

  it.each([
    ["create", "new-delivery"],
    ["active", "active-orders"],
    ["details", "order-details"],
  ])("guarded %s shows its page after a sign-in elsewhere, without a reload", (name, placeholder) => {
    shell.windowName.value = name;
    renderApp();
    expect(shell.showMainWindow).toHaveBeenCalledTimes(1);
    signIn();
    expect(document.querySelector(`[data-placeholder="${placeholder}"]`)).not.toBeNull();
    expect(screen.queryByText("Connexion requise")).toBeNull();
    act(() => useSessionStore.setState({ token: null, user: null }));
    expect(screen.getByText("Connexion requise")).toBeTruthy();
    expect(shell.showMainWindow).toHaveBeenCalledTimes(2);
  });

  it("the sign-in panel's button asks for the main window at each click", async () => {
    shell.windowName.value = "active";
    renderApp();
    expect(screen.getByText("Ouvrez l'application et connectez-vous pour continuer.").className).toBe("empty");
    const button = screen.getByRole("button", { name: "Ouvrir l'application" });
    expect(button.className).toBe("primary full");
    await userEvent.click(button);
    await userEvent.click(button);
    expect(shell.showMainWindow).toHaveBeenCalledTimes(3);
  });

  it("a pending password change shows the panel without asking for the main window", () => {
    shell.windowName.value = "create";
    act(() => useSessionStore.setState({ token: "tok", user: { id: "u", name: "Ali", mustChangePassword: true } }));
    renderApp();
    expect(screen.getByText("Connexion requise")).toBeTruthy();
    expect(shell.showMainWindow).not.toHaveBeenCalled();
  });

  it("the launcher asks for the main window whenever the session is absent", () => {
    shell.windowName.value = "launcher";
    renderApp();
    expect(shell.showMainWindow).toHaveBeenCalledTimes(1);
    signIn();
    act(() => useSessionStore.setState({ token: null, user: null }));
    expect(shell.showMainWindow).toHaveBeenCalledTimes(2);
  });
});

describe("App root", () => {
  it("mounts the watcher only while signed in and the update banner only in main", () => {
    renderApp();
    expect(screen.queryByTestId("watcher")).toBeNull();
    expect(screen.getByTestId("update-banner")).toBeTruthy();
    signIn();
    expect(screen.getByTestId("watcher")).toBeTruthy();
  });

  it("keeps the watcher when the view fails to draw", () => {
    shell.windowName.value = "active";
    viewFault.value = true;
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    signIn();
    renderApp();
    expect(screen.getByRole("alert")).toBeTruthy();
    expect(screen.getByTestId("watcher")).toBeTruthy();
    quiet.mockRestore();
  });

  it("panel windows get no update banner", () => {
    shell.windowName.value = "active";
    renderApp();
    expect(screen.queryByTestId("update-banner")).toBeNull();
  });

  it("shows the staging banner in every shell window while on staging", () => {
    env.value = "staging";
    shell.windowName.value = "launcher";
    renderApp();
    expect(screen.getByText("ENVIRONNEMENT STAGING").className).toBe("staging-banner");
  });

  it("in a browser renders the web layout alone and issues no shell command", () => {
    shell.inShell.value = false;
    shell.windowName.value = "create";
    renderApp();
    expect(document.querySelector("main.main.login")).not.toBeNull();
    expect(screen.queryByText("Connexion requise")).toBeNull();
    expect(screen.queryByTestId("update-banner")).toBeNull();
    signIn();
    expect(screen.queryByTestId("watcher")).toBeNull();
    expect(shell.showMainWindow).not.toHaveBeenCalled();
  });

  it.each([
    ["signed out", null, false, ["staging-banner", "login"]],
    ["with a pending password change", "tok", true, ["login"]],
    ["signed in", "tok", false, ["staging-banner", "web-home"]],
  ] as const)("in a browser on staging, %s shows %j", (_name, token, mustChangePassword, parts) => {
    shell.inShell.value = false;
    env.value = "staging";
    if (token) useSessionStore.setState({ token, user: { id: "u", name: "Ali", mustChangePassword } });
    renderApp();
    const found = {
      "staging-banner": !!document.querySelector(".staging-banner"),
      login: !!document.querySelector("main.main.login"),
      "web-home": !!document.querySelector("main.main.web-main .web-shell .web-tabs"),
    };
    expect(Object.entries(found).filter(([, shown]) => shown).map(([key]) => key)).toEqual(parts);
  });

  it("shows the loading indicator until the session was read", () => {
    useSessionStore.setState({ restore: () => {} });
    renderApp();
    expect(document.querySelector(".loading")!.textContent).toBe("Chargement...");
    expect(document.querySelector("main")).toBeNull();
  });
});

describe("bootstrap hook", () => {
  it("restores the session and verifies start at login once", () => {
    renderApp();
    expect(useSessionStore.getState().hydrated).toBe(true);
    expect(shell.ensureAutostart).toHaveBeenCalledTimes(1);
  });

  it("follows the token with the realtime socket", () => {
    renderApp();
    expect(realtime.get).not.toHaveBeenCalled();
    signIn();
    expect(realtime.get).toHaveBeenCalledTimes(1);
    const closedBefore = realtime.disconnect.mock.calls.length;
    act(() => useSessionStore.setState({ token: "tok2" }));
    expect(realtime.disconnect.mock.calls.length).toBe(closedBefore + 1);
    expect(realtime.get).toHaveBeenCalledTimes(2);
  });

  it("sets the document's lang and dir at each language switch", async () => {
    function Toggle() {
      const { toggleLanguage } = useDesktopI18n();
      return <button onClick={toggleLanguage}>toggle</button>;
    }
    renderApp(<Toggle />);
    const root = document.documentElement;
    expect([root.getAttribute("lang"), root.getAttribute("dir")]).toEqual(["fr", "ltr"]);
    await userEvent.click(screen.getByRole("button", { name: "toggle" }));
    expect([root.getAttribute("lang"), root.getAttribute("dir")]).toEqual(["ar", "rtl"]);
    await userEvent.click(screen.getByRole("button", { name: "toggle" }));
    expect([root.getAttribute("lang"), root.getAttribute("dir")]).toEqual(["fr", "ltr"]);
  });

  it("\"floating-layout-reset\" removes the stored layout and nothing else", async () => {
    renderApp();
    await act(async () => {});
    localStorage.setItem(FLOATING_LAYOUT_KEY, "{}");
    localStorage.setItem("drovika_merchant_desktop_language", "fr");
    shell.listeners.get("floating-layout-reset")!(null);
    expect(localStorage.getItem(FLOATING_LAYOUT_KEY)).toBeNull();
    expect(localStorage.getItem("drovika_merchant_desktop_language")).toBe("fr");
  });

  it("stops listening on unmount, also when the listen request completes after it", async () => {
    let open!: () => void;
    shell.listenGate.value = new Promise<void>((resolve) => (open = resolve));
    const { unmount } = renderApp();
    unmount();
    expect(shell.unlisten).not.toHaveBeenCalled();
    await act(async () => open());
    expect(shell.unlisten).toHaveBeenCalledTimes(1);
  });

  it("does not listen to shell events in a browser", () => {
    shell.inShell.value = false;
    renderApp();
    expect(shell.listeners.size).toBe(0);
  });
});
