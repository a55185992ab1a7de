// The urgent alert's answer buttons while the alert changes under the pointer: once the order
// shown changes they take no press for a moment, and a press answers the order that was shown
// when it began, never the one that came to the front meanwhile.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";

/** The usual guard of prompts that change under the pointer; the style sheet's bar lasts as long. */
export const ANSWER_GUARD_MS = 1000;

/** Whether the answers to `orderId` are live: not from the render that first shows it until the guard has passed. */
export function useAnswerGuard(orderId: string): boolean {
  const [guard, setGuard] = useState({ orderId, live: false });
  if (guard.orderId !== orderId) setGuard({ orderId, live: false });
  useEffect(() => {
    const timer = setTimeout(() => setGuard({ orderId, live: true }), ANSWER_GUARD_MS);
    return () => clearTimeout(timer);
  }, [orderId]);
  return guard.orderId === orderId && guard.live;
}

interface PressStart<T> {
  by: "pointer" | "key";
  order: T;
  live: boolean;
}

const ACTIVATING_KEYS = new Set(["Enter", " "]);

/**
 * The handlers of one answer button showing `order`. A click from the pointer (its `detail`
 * counts the presses) belongs to the pointer press on this button before it, a click from the
 * keyboard or an assistive tool (no `detail`) to the key press before it, if any; either answers
 * what was shown when that press began, and only if the answers were live then.
 */
export function useGuardedAnswer<T>(order: T, live: boolean, answer: (order: T) => void) {
  const started = useRef<PressStart<T> | null>(null);
  return {
    "aria-disabled": live ? undefined : true,
    onPointerDown: () => {
      started.current = { by: "pointer", order, live };
    },
    onKeyDown: (event: KeyboardEvent) => {
      if (ACTIVATING_KEYS.has(event.key)) started.current = { by: "key", order, live };
    },
    onBlur: () => {
      started.current = null;
    },
    onClick: (event: MouseEvent) => {
      const by = event.detail > 0 ? "pointer" : "key";
      const start = started.current?.by === by ? started.current : { order, live };
      started.current = null;
      if (start.live) answer(start.order);
    },
  };
}
