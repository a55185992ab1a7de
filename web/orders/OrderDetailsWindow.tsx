// The page of a shell details window: one order for the window's whole life, followed live.
import { useCallback, useEffect, useRef, useState } from "react";
import { canMarkReady, fetchOrder, postOrderReady } from "../core/api";
import type { Order } from "../core/contract";
import { PanelFrame } from "../core/PanelFrame";
import { useDesktopI18n } from "../core/i18n";
import { subscribeRealtime } from "../core/realtime";
import { writeSelectedOrder } from "../core/sharedValues";
import { Loading } from "../core/ui";
import { OrderDetails } from "./OrderDetails";

/** The query member `orderId` of the page's address; "" when absent. */
export function readOrderIdParam(): string {
  return new URLSearchParams(window.location.search).get("orderId") ?? "";
}


/**
 * The shown order and its reloads. Requests are numbered as they start, so a late reply
 * never replaces what a newer one showed.
 */
function useFollowedOrder(orderId: string) {
  const [order, setOrder] = useState<Order | null>(null);
  const [loading, setLoading] = useState(true);
  const requests = useRef({ started: 0, shown: 0, mounted: true });

  const show = useCallback((serial: number, reply: Order) => {
    const r = requests.current;
    if (!r.mounted || serial < r.shown) return;
    r.shown = serial;
    setOrder(reply);
  }, []);

  const reload = useCallback(async () => {
    const serial = ++requests.current.started;
    try {
      show(serial, await fetchOrder(orderId));
    } catch {
      // The reporter has it; what was shown stays.
    }
  }, [orderId, show]);

  useEffect(() => {
    const r = requests.current;
    r.mounted = true;
    if (!orderId) return;
    void reload().finally(() => {
      if (r.mounted) setLoading(false);
    });
    const aboutThisOrder = (payload: { orderId?: unknown } | null | undefined) => {
      if (payload?.orderId === orderId) void reload();
    };
    const offStatus = subscribeRealtime("order:status:changed", aboutThisOrder);
    const offDriver = subscribeRealtime("order:driver:changed", aboutThisOrder);
    return () => {
      r.mounted = false;
      offStatus();
      offDriver();
    };
  }, [orderId, reload]);

  const nextSerial = useCallback(() => ++requests.current.started, []);
  return { order, loading, show, reload, nextSerial };
}

export function OrderDetailsWindow() {
  const { t } = useDesktopI18n();
  const [orderId] = useState(readOrderIdParam);
  const { order, loading, show, reload, nextSerial } = useFollowedOrder(orderId);
  const [markingReady, setMarkingReady] = useState(false);

  const markReady = async () => {
    if (!order || !window.confirm(t.markReadyConfirm)) return;
    setMarkingReady(true);
    const serial = nextSerial();
    try {
      let reply: Order | null;
      try {
        reply = await postOrderReady(order._id);
      } catch {
        window.alert(t.failedToMarkReady);
        return;
      }
      // The order is ready from here on: what fails after this is logged, never shown as a failure.
      if (reply) show(serial, reply);
      else void reload();
      try {
        writeSelectedOrder(reply ?? order);
      } catch (error) {
        console.error("selected order not stored", error);
      }
    } finally {
      setMarkingReady(false);
    }
  };

  return (
    <PanelFrame title={t.orderDetails}>
      {loading ? (
        <Loading />
      ) : order ? (
        <OrderDetails
          order={order}
          onMarkReady={canMarkReady(order) ? () => void markReady() : undefined}
          markingReady={markingReady}
        />
      ) : (
        <div className="empty">{t.orderNotFound}</div>
      )}
    </PanelFrame>
  );
}
