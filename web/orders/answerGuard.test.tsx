import { act, cleanup, fireEvent, render, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Order } from "../core/contract";
import { I18nProvider } from "../core/i18n";
import { publicOrder } from "../test/orders";
import { ANSWER_GUARD_MS } from "./answerGuard";
import { UrgentOrderAlert } from "./UrgentOrderQueue";

const first = publicOrder({ reference: "PUB-1007" });
const second = publicOrder({ reference: "PUB-1008" });

let onAccept: ReturnType<typeof vi.fn<(order: Order) => void>>;
let onReject: ReturnType<typeof vi.fn<(order: Order) => void>>;

function alertFor(order: Order) {
  return (
    <I18nProvider>
      <UrgentOrderAlert order={order} queueCount={2} responding={false} onOpen={() => {}} onAccept={onAccept} onReject={onReject} />
    </I18nProvider>
  );
}

/** The alert showing `order`, and what changes it, presses its buttons and drives its time. */
function showAlert(order: Order) {
  const view = render(alertFor(order));
  const button = (name: string) => within(view.container).getByRole("button", { name });
  return {
    button,
    show: (next: Order) => view.rerender(alertFor(next)),
    wait: (ms: number) => act(() => vi.advanceTimersByTime(ms)),
    pointerDown: (name: string) => fireEvent.pointerDown(button(name)),
    keyDown: (name: string, key = "Enter") => fireEvent.keyDown(button(name), { key }),
    /** A click as the pointer makes it (it counts the presses) or as a key or a tool makes it (none). */
    click: (name: string, by: "pointer" | "key" = "pointer") => fireEvent.click(button(name), { detail: by === "pointer" ? 1 : 0 }),
    blur: (name: string) => fireEvent.blur(button(name)),
    guarded: (name: string) => button(name).getAttribute("aria-disabled") === "true",
    bar: (name: string) => button(name).querySelector(".urgent-guard"),
  };
}

const answered = () => [...onAccept.mock.calls, ...onReject.mock.calls].map(([order]) => order.reference);

beforeEach(() => {
  vi.useFakeTimers();
  onAccept = vi.fn();
  onReject = vi.fn();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the urgent alert's answers after the order shown changes", () => {
  it("wait the guard's time from the first showing and from each change, with a bar that begins again", async () => {
    const alert = showAlert(first);
    expect(alert.guarded("Accepter") && alert.guarded("Refuser")).toBe(true);
    expect(alert.guarded("Voir")).toBe(false);
    alert.pointerDown("Accepter");
    alert.click("Accepter");
    await alert.wait(ANSWER_GUARD_MS - 1);
    alert.click("Accepter", "key");
    expect(answered()).toEqual([]);

    await alert.wait(1);
    expect(alert.guarded("Accepter") || alert.guarded("Refuser")).toBe(false);
    expect(alert.bar("Accepter")).toBeNull();
    alert.pointerDown("Accepter");
    alert.click("Accepter");
    expect(answered()).toEqual(["PUB-1007"]);

    alert.show(second);
    expect(alert.guarded("Accepter") && alert.guarded("Refuser")).toBe(true);
    const bar = alert.bar("Refuser");
    alert.pointerDown("Refuser");
    alert.click("Refuser");
    expect(answered()).toEqual(["PUB-1007"]);

    // Another change within the guard starts it again, bar and all.
    await alert.wait(ANSWER_GUARD_MS / 2);
    alert.show(first);
    expect(alert.bar("Refuser")).not.toBe(bar);
    await alert.wait(ANSWER_GUARD_MS - 1);
    expect(alert.guarded("Refuser")).toBe(true);
    await alert.wait(1);
    alert.pointerDown("Refuser");
    alert.click("Refuser");
    expect(onReject.mock.calls.map(([order]) => order.reference)).toEqual(["PUB-1007"]);
  });

  // Each row starts on PUB-1007 once its answers are live; `steps` run in order, then the answers are read.
  it.each<[string, Array<(alert: ReturnType<typeof showAlert>) => unknown>, string[]]>([
    [
      "a press begun on a live order answers it, though another came to the front before its release",
      [(a) => a.pointerDown("Accepter"), (a) => a.show(second), (a) => a.click("Accepter")],
      ["PUB-1007"],
    ],
    [
      "a press begun just after the front changed answers nothing, though released once the guard has passed",
      [(a) => a.show(second), (a) => a.pointerDown("Refuser"), (a) => a.wait(ANSWER_GUARD_MS), (a) => a.click("Refuser")],
      [],
    ],
    [
      "a press once the guard has passed answers the order shown",
      [(a) => a.show(second), (a) => a.wait(ANSWER_GUARD_MS), (a) => a.pointerDown("Refuser"), (a) => a.click("Refuser")],
      ["PUB-1008"],
    ],
    [
      "a key pressed just after the front changed answers nothing",
      [(a) => a.show(second), (a) => a.keyDown("Accepter"), (a) => a.click("Accepter", "key")],
      [],
    ],
    [
      "a space pressed on a live order answers it when released after a change",
      [(a) => a.keyDown("Accepter", " "), (a) => a.show(second), (a) => a.click("Accepter", "key")],
      ["PUB-1007"],
    ],
    [
      "a click from an assistive tool answers the order shown, once live",
      [(a) => a.show(second), (a) => a.click("Accepter", "key"), (a) => a.wait(ANSWER_GUARD_MS), (a) => a.click("Accepter", "key")],
      ["PUB-1008"],
    ],
    [
      "a key press whose button lost the focus is forgotten",
      [(a) => a.keyDown("Accepter", " "), (a) => a.blur("Accepter"), (a) => a.show(second), (a) => a.click("Accepter", "key")],
      [],
    ],
    [
      "a pointer press that ended off the button is not the one a key's click belongs to",
      [(a) => a.pointerDown("Accepter"), (a) => a.show(second), (a) => a.keyDown("Accepter"), (a) => a.click("Accepter", "key")],
      [],
    ],
  ])("%s", async (_name, steps, expected) => {
    const alert = showAlert(first);
    await alert.wait(ANSWER_GUARD_MS);
    for (const step of steps) await step(alert);
    expect(answered()).toEqual(expected);
  });
});
