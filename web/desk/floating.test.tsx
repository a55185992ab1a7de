import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ReactNode } from "react";

const bridge = vi.hoisted(() => {
  const calls: string[] = [];
  return {
    calls,
    label: { value: "create" },
    placeFloatingWindow: vi.fn(async (args: unknown) => void calls.push(`place ${JSON.stringify(args)}`)),
    nudgeFloatingWindow: vi.fn(async (...args: unknown[]) => void calls.push(`nudge ${JSON.stringify(args)}`)),
    requestFloatingReset: vi.fn(async () => void calls.push("reset")),
    startWindowDrag: vi.fn(async () => void calls.push("drag")),
  };
});

vi.mock("../core/bridge", () => ({
  currentWindowName: "main",
  currentWindowLabel: () => bridge.label.value,
  placeFloatingWindow: bridge.placeFloatingWindow,
  nudgeFloatingWindow: bridge.nudgeFloatingWindow,
  requestFloatingReset: bridge.requestFloatingReset,
  startWindowDrag: bridge.startWindowDrag,
}));

import { I18nProvider } from "../core/i18n";
import {
  FLOATING_LAYOUT_KEY,
  FloatingControls,
  dragFromBackground,
  placementKey,
  readFloatingLayout,
  readPlacement,
  storePlacement,
} from "./floating";

const wrap = ({ children }: { children: ReactNode }) => <I18nProvider>{children}</I18nProvider>;

function stored(): unknown {
  return JSON.parse(localStorage.getItem(FLOATING_LAYOUT_KEY) ?? "null");
}

async function openMenu() {
  const user = userEvent.setup();
  await user.click(screen.getByRole("button", { name: "Position" }));
  return user;
}

beforeEach(() => {
  localStorage.clear();
  bridge.calls.length = 0;
  bridge.label.value = "create";
  vi.clearAllMocks();
});

describe("placement keys", () => {
  it.each([
    ["details-abc", "details"],
    ["details-", "details"],
    ["", "main"],
    ["create", "create"],
    ["launcher", "launcher"],
  ])("%j maps to %j", (label, key) => {
    expect(placementKey(label)).toBe(key);
  });

  it("order-details windows share one entry", () => {
    storePlacement("details-1", { preset: "right", offsetX: 28, offsetY: 0 });
    expect(readPlacement("details-2")).toEqual({ preset: "right", offsetX: 28, offsetY: 0 });
  });
});

describe("stored layout read defensively", () => {
  it.each([
    ["not JSON", "{oops"],
    ["null", "null"],
    ["an array", "[1,2]"],
    ["a number", "7"],
    ["a text", '"left"'],
  ])("%s counts as empty", (_name, text) => {
    localStorage.setItem(FLOATING_LAYOUT_KEY, text);
    expect(readFloatingLayout()).toEqual({});
    expect(readPlacement("create")).toEqual({ preset: "left", offsetX: 0, offsetY: 0 });
  });

  it.each([
    ["a placement that is not an object", "right"],
    ["a preset that is not a text", { preset: 3, offsetX: 0 }],
    ["an unknown preset", { preset: "middle" }],
    ["an offset that is a text", { preset: "right", offsetX: "28" }],
    ["an offset that is null", { preset: "right", offsetY: null }],
  ])("%s counts as the default", (_name, entry) => {
    localStorage.setItem(FLOATING_LAYOUT_KEY, JSON.stringify({ create: entry }));
    expect(readPlacement("create")).toEqual({ preset: "left", offsetX: 0, offsetY: 0 });
  });

  it("a missing offset counts as 0", () => {
    localStorage.setItem(FLOATING_LAYOUT_KEY, JSON.stringify({ create: { preset: "top", offsetY: -28 } }));
    expect(readPlacement("create")).toEqual({ preset: "top", offsetX: 0, offsetY: -28 });
  });

  it("storing keeps the entries of other windows", () => {
    localStorage.setItem(FLOATING_LAYOUT_KEY, JSON.stringify({ active: { preset: "right", offsetX: 5 }, odd: 1 }));
    storePlacement("create", { preset: "center", offsetX: 0, offsetY: 0 });
    expect(stored()).toEqual({
      active: { preset: "right", offsetX: 5 },
      odd: 1,
      create: { preset: "center", offsetX: 0, offsetY: 0 },
    });
  });
});

describe("FloatingControls", () => {
  it("places the window at the default on first mount, with its real label", () => {
    bridge.label.value = "details-42";
    render(<FloatingControls />, { wrapper: wrap });
    expect(bridge.placeFloatingWindow).toHaveBeenCalledWith({
      label: "details-42",
      preset: "left",
      offsetX: 0,
      offsetY: 0,
    });
    expect(localStorage.getItem(FLOATING_LAYOUT_KEY)).toBeNull();
  });

  it("re-applies the stored placement when mounted again", () => {
    localStorage.setItem(FLOATING_LAYOUT_KEY, JSON.stringify({ create: { preset: "bottom-right", offsetX: -56, offsetY: 28 } }));
    render(<FloatingControls />, { wrapper: wrap });
    expect(bridge.placeFloatingWindow).toHaveBeenLastCalledWith({
      label: "create",
      preset: "bottom-right",
      offsetX: -56,
      offsetY: 28,
    });
  });

  it("shows presets in table order and nudges around the reset button", async () => {
    render(<FloatingControls />, { wrapper: wrap });
    expect(screen.queryByRole("button", { name: "Haut" })).toBeNull();
    await openMenu();
    const presets = document.querySelectorAll(".preset-grid button");
    expect([...presets].map((b) => b.getAttribute("aria-label"))).toEqual([
      "Haut",
      "Gauche",
      "Droite",
      "Bas gauche",
      "Bas droite",
      "Centre",
    ]);
    const cells = document.querySelector(".nudge-grid")!.children;
    expect([...cells].map((c) => c.getAttribute("aria-label"))).toEqual([
      null,
      "Monter",
      null,
      "Déplacer à gauche",
      "Réinitialiser les fenêtres",
      "Déplacer à droite",
      null,
      "Descendre",
      null,
    ]);
    expect(document.querySelector(".nudge-grid")!.getAttribute("aria-label")).toBe("Ajuster la position");
  });

  it("a preset is stored before the shell is asked, and the menu closes after", async () => {
    localStorage.setItem(FLOATING_LAYOUT_KEY, JSON.stringify({ create: { preset: "right", offsetX: 56, offsetY: 28 } }));
    render(<FloatingControls />, { wrapper: wrap });
    const user = await openMenu();
    let release!: () => void;
    bridge.placeFloatingWindow.mockImplementationOnce(async (args) => {
      bridge.calls.push(`place ${JSON.stringify(args)} stored=${JSON.stringify(stored())}`);
      await new Promise<void>((resolve) => (release = resolve));
    });
    await user.click(screen.getByRole("button", { name: "Centre" }));
    expect(bridge.calls.at(-1)).toBe(
      'place {"label":"create","preset":"center","offsetX":0,"offsetY":0} stored={"create":{"preset":"center","offsetX":0,"offsetY":0}}',
    );
    expect(document.querySelector(".floating-control-menu")).not.toBeNull();
    await act(async () => release());
    expect(document.querySelector(".floating-control-menu")).toBeNull();
  });

  it("nudges add 28 per step, keep the preset and leave the menu open", async () => {
    localStorage.setItem(FLOATING_LAYOUT_KEY, JSON.stringify({ create: { preset: "right" } }));
    render(<FloatingControls />, { wrapper: wrap });
    const user = await openMenu();
    await user.click(screen.getByRole("button", { name: "Déplacer à droite" }));
    await user.click(screen.getByRole("button", { name: "Déplacer à droite" }));
    await user.click(screen.getByRole("button", { name: "Monter" }));
    expect(stored()).toEqual({ create: { preset: "right", offsetX: 56, offsetY: -28 } });
    expect(bridge.nudgeFloatingWindow.mock.calls).toEqual([
      ["create", 1, 0],
      ["create", 1, 0],
      ["create", 0, -1],
    ]);
    expect(document.querySelector(".floating-control-menu")).not.toBeNull();
  });

  it("a nudge over unreadable storage stores a fresh map with this window only", async () => {
    localStorage.setItem(FLOATING_LAYOUT_KEY, "null");
    render(<FloatingControls />, { wrapper: wrap });
    const user = await openMenu();
    await user.click(screen.getByRole("button", { name: "Descendre" }));
    expect(stored()).toEqual({ create: { preset: "left", offsetX: 0, offsetY: 28 } });
  });

  it("reset removes the key before the command and closes the menu after it returns", async () => {
    localStorage.setItem(FLOATING_LAYOUT_KEY, JSON.stringify({ create: { preset: "top" } }));
    render(<FloatingControls />, { wrapper: wrap });
    const user = await openMenu();
    let release!: () => void;
    bridge.requestFloatingReset.mockImplementationOnce(async () => {
      bridge.calls.push(`reset stored=${localStorage.getItem(FLOATING_LAYOUT_KEY)}`);
      await new Promise<void>((resolve) => (release = resolve));
    });
    await user.click(screen.getByRole("button", { name: "Réinitialiser les fenêtres" }));
    expect(bridge.calls.at(-1)).toBe("reset stored=null");
    expect(document.querySelector(".floating-control-menu")).not.toBeNull();
    await act(async () => release());
    expect(document.querySelector(".floating-control-menu")).toBeNull();
  });

  it("the launcher variant carries its class and a larger trigger icon", () => {
    render(<FloatingControls variant="launcher" />, { wrapper: wrap });
    const root = document.querySelector(".floating-controls")!;
    expect(root.className).toBe("floating-controls launcher-controls");
    expect(root.querySelector("svg")!.getAttribute("width")).toBe("17");
  });

  it("keeps pointer presses from reaching the surrounding bar", async () => {
    const onBar = vi.fn();
    render(
      <div onPointerDown={onBar}>
        <FloatingControls />
      </div>,
      { wrapper: wrap },
    );
    const user = await openMenu();
    await user.pointer({ keys: "[MouseLeft>]", target: screen.getByRole("button", { name: "Gauche" }) });
    expect(onBar).not.toHaveBeenCalled();
  });
});

describe("dragFromBackground", () => {
  function Background() {
    return (
      <div data-testid="bg" onPointerDown={dragFromBackground}>
        <span data-testid="text">title</span>
        <button type="button">plain</button>
        <button type="button" className="icon drag-control">
          <span data-testid="inside-drag">grip</span>
        </button>
      </div>
    );
  }

  it.each([
    ["the background", "bg", true],
    ["a text on it", "text", true],
    ["inside a drag-control button", "inside-drag", true],
  ])("a press on %s starts a drag", (_name, testId, drags) => {
    render(<Background />);
    const event = new PointerEvent("pointerdown", { bubbles: true, cancelable: true });
    screen.getByTestId(testId).dispatchEvent(event);
    expect(bridge.startWindowDrag).toHaveBeenCalledTimes(drags ? 1 : 0);
    expect(event.defaultPrevented).toBe(drags);
  });

  it("a press on an ordinary button does not drag", () => {
    render(<Background />);
    const event = new PointerEvent("pointerdown", { bubbles: true, cancelable: true });
    screen.getByRole("button", { name: "plain" }).dispatchEvent(event);
    expect(bridge.startWindowDrag).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(false);
  });
});
