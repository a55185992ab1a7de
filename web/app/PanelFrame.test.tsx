import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";

const bridge = vi.hoisted(() => ({
  placeFloatingWindow: vi.fn(async () => {}),
  startWindowDrag: vi.fn(async () => {}),
  startWindowResize: vi.fn(async () => {}),
  closeCurrentWindow: vi.fn(async () => {}),
}));

vi.mock("../core/bridge", () => ({
  currentWindowName: "create",
  currentWindowLabel: () => "create",
  isDesktopShell: () => true,
  placeFloatingWindow: bridge.placeFloatingWindow,
  nudgeFloatingWindow: vi.fn(async () => {}),
  requestFloatingReset: vi.fn(async () => {}),
  startWindowDrag: bridge.startWindowDrag,
  startWindowResize: bridge.startWindowResize,
  closeCurrentWindow: bridge.closeCurrentWindow,
}));

import { I18nProvider } from "../core/i18n";
import { FeaturePiecesProvider } from "../core/featurePieces";
import { PanelFrame } from "../core/PanelFrame";
import { PAGE_PIECES } from "./pagePieces";

function renderFrame() {
  return render(
    <I18nProvider>
      <FeaturePiecesProvider pieces={PAGE_PIECES}>
        <PanelFrame title="Nouvelle livraison">
          <p>content</p>
        </PanelFrame>
      </FeaturePiecesProvider>
    </I18nProvider>,
  );
}

function press(element: Element) {
  const event = new PointerEvent("pointerdown", { bubbles: true, cancelable: true });
  element.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  localStorage.clear();
  vi.clearAllMocks();
});

describe("PanelFrame", () => {
  it("renders bar, body and grip in order", () => {
    renderFrame();
    const panel = document.querySelector("main.panel")!;
    expect([...panel.children].map((c) => `${c.tagName.toLowerCase()}.${c.className}`)).toEqual([
      "header.panel-bar",
      "div.panel-body",
      "button.resize-grip",
    ]);
    const bar = panel.querySelector(".panel-bar")!;
    expect([...bar.children].map((c) => c.className || c.tagName.toLowerCase())).toEqual([
      "icon drag-control panel-drag-button",
      "strong",
      "floating-controls",
      "icon",
    ]);
    expect(bar.querySelector("strong")!.textContent).toBe("Nouvelle livraison");
    expect(screen.getByRole("button", { name: "Déplacer" }).title).toBe("Déplacer");
    expect(screen.getByRole("button", { name: "Fermer" }).title).toBe("Fermer");
    expect(screen.getByRole("button", { name: "Resize" }).title).toBe("Resize");
    expect(panel.querySelector(".panel-body")!.textContent).toBe("content");
  });

  it.each([
    ["the title", () => document.querySelector(".panel-bar strong")!],
    ["the bar's empty space", () => document.querySelector(".panel-bar")!],
    ["the drag button", () => screen.getByRole("button", { name: "Déplacer" })],
    ["the drag button's icon", () => screen.getByRole("button", { name: "Déplacer" }).querySelector("svg")!],
  ])("a press on %s starts a window drag", (_name, target) => {
    renderFrame();
    const event = press(target());
    expect(bridge.startWindowDrag).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(true);
  });

  it.each([
    ["the close button", () => screen.getByRole("button", { name: "Fermer" })],
    ["the close button's icon", () => screen.getByRole("button", { name: "Fermer" }).querySelector("svg")!],
    ["the floating controls' trigger", () => screen.getByRole("button", { name: "Position" })],
    ["the floating controls' root", () => document.querySelector(".floating-controls")!],
  ])("a press on %s does not drag", (_name, target) => {
    renderFrame();
    press(target());
    expect(bridge.startWindowDrag).not.toHaveBeenCalled();
  });

  it("the grip starts a south-east resize and never a drag", () => {
    renderFrame();
    const event = press(screen.getByRole("button", { name: "Resize" }));
    expect(bridge.startWindowResize).toHaveBeenCalledWith("SouthEast");
    expect(bridge.startWindowDrag).not.toHaveBeenCalled();
    expect(event.defaultPrevented).toBe(true);
  });

  it("the close button closes the window", async () => {
    renderFrame();
    await userEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(bridge.closeCurrentWindow).toHaveBeenCalledTimes(1);
  });

  it("mounting the frame re-applies the window's placement", () => {
    renderFrame();
    expect(bridge.placeFloatingWindow).toHaveBeenCalledWith({ label: "create", preset: "left", offsetX: 0, offsetY: 0 });
  });

  it("a click on the drag button does nothing of its own", () => {
    renderFrame();
    fireEvent.click(screen.getByRole("button", { name: "Déplacer" }));
    expect(bridge.closeCurrentWindow).not.toHaveBeenCalled();
    expect(bridge.startWindowDrag).not.toHaveBeenCalled();
  });
});
