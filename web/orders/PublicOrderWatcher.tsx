// In the shell's other windows: brings the active-orders panel forward when a public order starts waiting.
import { useEffect, useRef, useState } from "react";
import { fetchActiveOrders } from "../core/api";
import { currentWindowName, isDesktopShell, openWindow } from "../core/bridge";
import type { Order } from "../core/contract";
import { useDesktopI18n, type Language } from "../core/i18n";
import { subscribeRealtime } from "../core/realtime";
import type { TranslationTable } from "../core/translations";
import { showNotification } from "./alerts";
import { coalesced } from "../core/coalesce";
import { readOrderIdParam } from "./OrderDetailsWindow";
import { isPublicOrder, publicOrderSummary, publicOrderTitle, urgentOrders } from "./publicOrders";

export const PUBLIC_ORDER_POLL_MS = 30000;

/** One window's memory of its checks. */
export interface WatcherMemory {
  statuses: Map<string, string>;
  hydrated: boolean;
  lastNotifiedId: string | null;
  /** The order this window shows (a details window's), never announced: the merchant is on it. */
  shownOrderId: string;
}

export function newWatcherMemory(shownOrderId = ""): WatcherMemory {
  return { statuses: new Map(), hydrated: false, lastNotifiedId: null, shownOrderId };
}

/** The order a details window shows; "" in every other window. */
function shownOrderId(): string {
  return currentWindowName === "details" ? readOrderIdParam() : "";
}

/** The order to announce after a check, if any; updates the memory. */
export function watchPublicOrders(reply: readonly Order[], memory: WatcherMemory): Order | null {
  const urgent = urgentOrders(reply);
  const fresh = memory.hydrated
    ? urgent.find((order) => memory.statuses.get(order._id) !== order.status)
    : undefined;
  const candidate = fresh ?? urgent[0] ?? null;
  let announce: Order | null = null;
  if (candidate && candidate._id !== memory.lastNotifiedId && candidate._id !== memory.shownOrderId) {
    memory.lastNotifiedId = candidate._id;
    announce = candidate;
  }
  if (memory.lastNotifiedId !== null && !reply.some((order) => order._id === memory.lastNotifiedId && isPublicOrder(order))) {
    memory.lastNotifiedId = null;
  }
  memory.statuses = new Map(reply.map((order) => [order._id, order.status]));
  memory.hydrated = true;
  return announce;
}

/** Checks at once, on every status event and every 30 s, until the page unmounts. */
export function usePublicOrderPolling(check: () => Promise<void>): void {
  useEffect(() => {
    void check();
    const off = subscribeRealtime("order:status:changed", () => void check());
    const timer = setInterval(() => void check(), PUBLIC_ORDER_POLL_MS);
    return () => {
      off();
      clearInterval(timer);
    };
  }, [check]);
}


/**
 * The watcher's check; checks asked while one runs share one follow-up, and a check that ends
 * after the page went away does nothing.
 */
function useWatcherCheck(): () => Promise<void> {
  const { t, language } = useDesktopI18n();
  const texts = useRef<{ t: TranslationTable; language: Language }>({ t, language });
  texts.current = { t, language };
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const [check] = useState(() => {
    const memory = newWatcherMemory(shownOrderId());
    return coalesced(async () => {
      let reply: Order[];
      try {
        reply = await fetchActiveOrders();
      } catch {
        return; // a failed check is ignored without any sign
      }
      if (!alive.current) return;
      const order = watchPublicOrders(reply, memory);
      if (!order) return;
      const { t: text, language: lang } = texts.current;
      await openWindow("active");
      await showNotification(publicOrderTitle(text, order.reference, lang), publicOrderSummary(order, lang));
    });
  });
  return check;
}

function Watcher() {
  usePublicOrderPolling(useWatcherCheck());
  return null;
}

/** Mounted in every signed-in shell window; the active-orders panel runs the queue itself. */
export function PublicOrderWatcher() {
  if (!isDesktopShell() || currentWindowName === "active") return null;
  return <Watcher />;
}
