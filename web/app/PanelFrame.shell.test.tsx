// The panel frame, with the pieces the page lends it, against the real bridge and the shared fake of the shell's page interface.
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { installFakeShell } from "../test/fakeShell";
import { FLOATING_LAYOUT_KEY } from "../desk/floating";
import { I18nProvider } from "../core/i18n";
import { FeaturePiecesProvider } from "../core/featurePieces";
import { PanelFrame } from "../core/PanelFrame";
import { PAGE_PIECES } from "./pagePieces";

function mount(label: string, storedLayout?: unknown) {
  localStorage.clear();
  if (storedLayout !== undefined) localStorage.setItem(FLOATING_LAYOUT_KEY, JSON.stringify(storedLayout));
  const shell = installFakeShell(label);
  render(
    <I18nProvider>
      <FeaturePiecesProvider pieces={PAGE_PIECES}>
        <PanelFrame title="Panneau">body</PanelFrame>
      </FeaturePiecesProvider>
    </I18nProvider>,
  );
  return shell;
}

describe("PanelFrame in the shell", () => {
  it("mounting places the window at its stored preset", async () => {
    const shell = mount("details-o7", { details: { preset: "right", offsetX: 28, offsetY: -56 } });
    await waitFor(() =>
      expect(shell.callsOf("place_floating_window").map((c) => c.args)).toEqual([
        { label: "details-o7", preset: "right", offsetX: 28, offsetY: -56 },
      ]),
    );
  });

  it("the bar drags, the grip resizes from the south-east corner", async () => {
    const shell = mount("active");
    document.querySelector(".panel-bar strong")!.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, cancelable: true }));
    screen.getByRole("button", { name: "Resize" }).dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, cancelable: true }));
    await waitFor(() =>
      expect(shell.calls.filter((c) => c.cmd.startsWith("plugin:window|"))).toEqual([
        { cmd: "plugin:window|start_dragging", args: {} },
        { cmd: "plugin:window|start_resize_dragging", args: { direction: "SouthEast" } },
      ]),
    );
  });

  it.each([
    ["create", ["hide_phone_keypad", "plugin:window|close"]],
    ["active", ["plugin:window|close"]],
    ["details-o7", ["plugin:window|close"]],
  ])("closing %s sends %j", async (label, commands) => {
    const shell = mount(label);
    await userEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(shell.commandNames().filter((name) => name !== "place_floating_window")).toEqual(commands);
  });

  it("a preset from the controls is stored, then sent for this window", async () => {
    const shell = mount("create");
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Position" }));
    await user.click(screen.getByRole("button", { name: "Bas droite" }));
    expect(JSON.parse(localStorage.getItem(FLOATING_LAYOUT_KEY)!)).toEqual({
      create: { preset: "bottom-right", offsetX: 0, offsetY: 0 },
    });
    expect(shell.callsOf("place_floating_window").at(-1)!.args).toEqual({
      label: "create",
      preset: "bottom-right",
      offsetX: 0,
      offsetY: 0,
    });
    expect(document.querySelector(".floating-control-menu")).toBeNull();
  });

  it("a refused command still closes the menu after a reset", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const shell = mount("active");
    shell.fail("reset_floating_layout");
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Position" }));
    await user.click(screen.getByRole("button", { name: "Réinitialiser les fenêtres" }));
    expect(shell.callsOf("reset_floating_layout")).toHaveLength(1);
    await waitFor(() => expect(document.querySelector(".floating-control-menu")).toBeNull());
    expect(logged.mock.calls[0]![0]).toBe("reset_floating_layout failed");
    logged.mockRestore();
  });
});
