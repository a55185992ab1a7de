// The state of one active-orders list: its loads, the refreshes that start them, and the
// merchant's actions on its orders.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  describeError,
  fetchActiveOrders,
  postMerchantResponse,
  postOrderCancel,
  postOrderReady,
} from "../core/api";
import { isDesktopShell, openWindow } from "../core/bridge";
import type { Order } from "../core/contract";
import { isolateLtr, statusLabel, useDesktopI18n, type Language } from "../core/i18n";
import type { OrderDriverChangedPayload } from "../core/realtime";
import { subscribeRealtime } from "../core/realtime";
import { readSelectedOrderId, SELECT_ORDER_KEY, writeActiveCount, writeSelectedOrder } from "../core/sharedValues";
import type { TranslationTable } from "../core/translations";
import { showNotification, stopAlarm } from "./alerts";
import { coalesced } from "../core/coalesce";
import { isPublicOrder, processUrgentOrders, type UrgentMemory, type UrgentQueueList } from "./publicOrders";

export const ACTIVE_ORDERS_POLL_MS = 30000;
/** The body of a driver-change notification, the same in both languages. */
export const DRIVER_CHANGED = "Driver changed";

export interface ActiveOrdersState {
  orders: Order[];
  loading: boolean;
  error: string;
  expandedOrderId: string;
  urgentQueue: Order[];
  activeUrgentOrderId: string | null;
  responding: boolean;
}

/** What a list keeps beside its state: read and written at once, never redrawn. */
export interface ListMemory extends UrgentMemory {
  orderCount: number;
  mounted: boolean;
  /** Loads are numbered as they start; a reply older than the one shown is dropped. */
  started: number;
  applied: number;
  fullLoads: number;
}

export interface LoadOptions {
  silent?: boolean;
}

export type ActiveOrdersLoader = (options?: LoadOptions) => Promise<void>;

type SetState = (change: Partial<ActiveOrdersState> | ((state: ActiveOrdersState) => Partial<ActiveOrdersState>)) => void;

interface Texts {
  t: TranslationTable;
  language: Language;
}

export function orderNotificationTitle(t: TranslationTable, reference: unknown, language: Language): string {
  return `${t.activeOrders} · ${isolateLtr(typeof reference === "string" ? reference : "", language)}`.trim();
}

export function driverChangedBody(payload: Partial<OrderDriverChangedPayload> | null | undefined): string {
  const name = payload?.newDriverName;
  return typeof name === "string" && name !== "" ? `${DRIVER_CHANGED}: ${name}` : DRIVER_CHANGED;
}


export function useActiveOrdersState() {
  const [state, setWhole] = useState<ActiveOrdersState>(() => ({
    orders: [],
    loading: true,
    error: "",
    expandedOrderId: readSelectedOrderId(),
    urgentQueue: [],
    activeUrgentOrderId: null,
    responding: false,
  }));
  const setState: SetState = useCallback(
    (change) => setWhole((current) => ({ ...current, ...(typeof change === "function" ? change(current) : change) })),
    [],
  );
  const memory = useRef<ListMemory>({
    hydrated: false,
    previousStatuses: new Map(),
    urgentIds: new Set(),
    activeUrgentId: null,
    orderCount: 0,
    mounted: false,
    started: 0,
    applied: 0,
    fullLoads: 0,
  }).current;
  return { state, setState, memory };
}

function notifyStatusChanges(orders: readonly Order[], memory: ListMemory, { t, language }: Texts): void {
  if (!memory.hydrated) return;
  for (const order of orders) {
    const previous = memory.previousStatuses.get(order._id);
    if (previous === undefined || previous === order.status || isPublicOrder(order)) continue;
    void showNotification(orderNotificationTitle(t, order.reference, language), statusLabel(order.status, language));
  }
}

function urgentList(memory: ListMemory, setState: SetState): UrgentQueueList {
  return {
    memory,
    showQueue: (urgentQueue, activeUrgentOrderId) => {
      memory.activeUrgentId = activeUrgentOrderId;
      setState({ urgentQueue, activeUrgentOrderId });
    },
    expand: (expandedOrderId) => setState({ expandedOrderId }),
    rememberUrgent: (ids) => {
      memory.urgentIds = ids;
    },
  };
}

function applyLoadedOrders(orders: Order[], memory: ListMemory, setState: SetState, texts: Texts): void {
  memory.orderCount = orders.length;
  setState({ error: "", orders });
  try {
    writeActiveCount(orders.length);
  } catch (error) {
    console.error("active count not stored", error);
  }
  processUrgentOrders(orders, urgentList(memory, setState), texts.t, texts.language);
  notifyStatusChanges(orders, memory, texts);
  memory.previousStatuses = new Map(orders.map((order) => [order._id, order.status]));
  memory.hydrated = true;
}

/** The list's load; silent loads asked while one runs share one follow-up load. */
export function useActiveOrdersLoader(memory: ListMemory, setState: SetState): ActiveOrdersLoader {
  const { t, language } = useDesktopI18n();
  const texts = useRef<Texts>({ t, language });
  texts.current = { t, language };

  return useMemo(() => {
    async function run(silent: boolean): Promise<void> {
      if (!memory.mounted) return;
      const serial = ++memory.started;
      if (!silent) {
        memory.fullLoads += 1;
        setState({ loading: true, error: "" });
      }
      try {
        const reply = await fetchActiveOrders();
        if (!memory.mounted || serial < memory.applied) return;
        memory.applied = serial;
        applyLoadedOrders(reply, memory, setState, texts.current);
      } catch (error) {
        if (!memory.mounted || serial < memory.applied) return;
        if (silent && memory.orderCount > 0) return;
        setState({ error: describeError(error, texts.current.t.failedToLoadActiveOrders, texts.current.t) });
      } finally {
        if (!silent) {
          memory.fullLoads -= 1;
          if (memory.fullLoads === 0 && memory.mounted) setState({ loading: false });
        }
      }
    }

    const silently = coalesced(() => run(true));
    return ({ silent = false } = {}) => (silent ? silently() : run(false));
  }, [memory, setState]);
}

/** Realtime events, the poll and the selected order of other windows keep the list fresh. */
export function useActiveOrdersRefresh(load: ActiveOrdersLoader, memory: ListMemory, setState: SetState): void {
  const { t, language } = useDesktopI18n();
  const texts = useRef<Texts>({ t, language });
  texts.current = { t, language };

  useEffect(() => {
    memory.mounted = true;
    void load();
    const silent = () => load({ silent: true });
    const offStatus = subscribeRealtime("order:status:changed", () => void silent());
    const offDriver = subscribeRealtime("order:driver:changed", (payload) => {
      void silent().then(() => {
        if (!memory.mounted) return;
        const { t: text, language: lang } = texts.current;
        return showNotification(orderNotificationTitle(text, payload?.reference, lang), driverChangedBody(payload));
      });
    });
    const timer = setInterval(() => void silent(), ACTIVE_ORDERS_POLL_MS);
    const onStorage = (event: StorageEvent) => {
      if (event.key !== SELECT_ORDER_KEY) return;
      const orderId = readSelectedOrderId();
      if (orderId) setState({ expandedOrderId: orderId });
      void silent();
    };
    window.addEventListener("storage", onStorage);
    return () => {
      memory.mounted = false;
      offStatus();
      offDriver();
      clearInterval(timer);
      window.removeEventListener("storage", onStorage);
      stopAlarm();
    };
  }, [load, memory, setState]);
}

export interface ActiveOrderActions {
  cancel: (order: Order) => Promise<void>;
  markReady: (order: Order) => Promise<void>;
  respond: (order: Order, accepted: boolean) => Promise<void>;
  openUrgent: (order: Order) => Promise<void>;
  toggle: (order: Order) => void;
}

function alertFailure(error: unknown, texts: TranslationTable): void {
  const text = describeError(error, "", texts);
  if (text) window.alert(text);
}

export function useActiveOrderActions(load: ActiveOrdersLoader, memory: ListMemory, setState: SetState): ActiveOrderActions {
  const { t } = useDesktopI18n();
  const texts = useRef(t);
  texts.current = t;

  return useMemo<ActiveOrderActions>(
    () => ({
      async cancel(order) {
        if (!window.confirm(`${texts.current.cancelOrderTitle} ${order.reference}`)) return;
        try {
          await postOrderCancel(order._id);
        } catch (error) {
          // Told like a failed mark ready, with the back end's own reason when it gives one.
          alertFailure(error, texts.current);
          return;
        }
        await load();
      },

      async markReady(order) {
        if (!window.confirm(texts.current.markReadyConfirm)) return;
        try {
          await postOrderReady(order._id);
        } catch {
          window.alert(texts.current.failedToMarkReady);
          return;
        }
        await load();
      },

      async respond(order, accepted) {
        if (!accepted && !window.confirm(texts.current.rejectPublicOrderConfirm)) return;
        setState({ responding: true });
        try {
          await postMerchantResponse(order._id, accepted);
          await load({ silent: true });
        } catch (error) {
          alertFailure(error, texts.current);
        } finally {
          if (memory.mounted) setState({ responding: false });
        }
      },

      async openUrgent(order) {
        stopAlarm();
        setState({ expandedOrderId: order._id });
        try {
          writeSelectedOrder(order);
        } catch (error) {
          console.error("selected order not stored", error);
        }
        if (isDesktopShell()) await openWindow("details", { orderId: order._id });
      },

      toggle(order) {
        setState((state) => ({ expandedOrderId: state.expandedOrderId === order._id ? "" : order._id }));
      },
    }),
    [load, memory, setState],
  );
}
