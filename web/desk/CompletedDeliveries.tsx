import { useCallback, useEffect, useRef, useState } from "react";
import { Clock3, PackageOpen, RefreshCcw } from "lucide-react";
import { fetchCompletedDeliveries } from "../core/api";
import type { Order } from "../core/contract";
import { useDesktopI18n } from "../core/i18n";
import { subscribeRealtime } from "../core/realtime";
import { Loading } from "../core/ui";
import { coalesced } from "../core/coalesce";
import { OrderCard } from "../orders/OrderCard";

export const COMPLETED_REFRESH_MS = 30000;

const doNothing = () => {};

export function CompletedOrderList({
  loading,
  orders,
  expandedOrderId,
  setExpandedOrderId,
}: {
  loading: boolean;
  orders: Order[];
  expandedOrderId: string;
  setExpandedOrderId: (orderId: string) => void;
}) {
  const { t } = useDesktopI18n();
  if (loading) return <Loading />;
  if (orders.length === 0) {
    return (
      <div className="empty">
        <PackageOpen size={28} />
        {t.noCompletedDeliveries}
      </div>
    );
  }
  return (
    <div className="order-list">
      {orders.map((order) => (
        <OrderCard
          key={order._id}
          order={order}
          expanded={order._id === expandedOrderId}
          onToggle={() => setExpandedOrderId(order._id === expandedOrderId ? "" : order._id)}
          onCancel={doNothing}
        />
      ))}
    </div>
  );
}

export function CompletedDeliveries() {
  const { t } = useDesktopI18n();
  const [orders, setOrders] = useState<Order[]>([]);
  const [loading, setLoading] = useState(true);
  const [expandedOrderId, setExpandedOrderId] = useState("");
  const live = useRef(true);

  // Any failure shows the empty state; the next trigger tries again.
  const load = useCallback(
    (): Promise<void> =>
      fetchCompletedDeliveries()
        .catch((): Order[] => [])
        .then((list) => {
          if (!live.current) return;
          setOrders(list);
          setLoading(false);
        }),
    [],
  );

  useEffect(() => {
    live.current = true;
    void load();
    // A burst of events costs the load under way and one after it, never one load per event.
    const unsubscribe = subscribeRealtime("order:status:changed", coalesced(load));
    const timer = setInterval(load, COMPLETED_REFRESH_MS);
    return () => {
      live.current = false;
      clearInterval(timer);
      unsubscribe();
    };
  }, [load]);

  return (
    <section className="web-panel completed-panel">
      <div className="section-head">
        <h2>
          <Clock3 size={18} /> {t.completedDeliveries}
        </h2>
        <button type="button" className="ghost" onClick={() => void load()}>
          <RefreshCcw size={14} /> {t.refresh}
        </button>
      </div>
      <CompletedOrderList
        loading={loading}
        orders={orders}
        expandedOrderId={expandedOrderId}
        setExpandedOrderId={setExpandedOrderId}
      />
    </section>
  );
}
