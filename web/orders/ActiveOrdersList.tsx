// The merchant's active orders as expandable cards, with the public-order queue on top.
import { PackageOpen, RefreshCcw } from "lucide-react";
import { canMarkReady } from "../core/api";
import { useDesktopI18n } from "../core/i18n";
import { Loading } from "../core/ui";
import {
  useActiveOrderActions,
  useActiveOrdersLoader,
  useActiveOrdersRefresh,
  useActiveOrdersState,
  type ActiveOrderActions,
  type ActiveOrdersState,
} from "./activeOrders";
import { OrderCard } from "./OrderCard";
import { UrgentOrderQueue } from "./UrgentOrderQueue";

/** `floating` only in the shell's active-orders window. Each mounted list works on its own. */
export function ActiveOrdersList({ floating = false }: { floating?: boolean }) {
  const { state, setState, memory } = useActiveOrdersState();
  const load = useActiveOrdersLoader(memory, setState);
  useActiveOrdersRefresh(load, memory, setState);
  const actions = useActiveOrderActions(load, memory, setState);
  return <ActiveOrdersView state={state} actions={actions} floating={floating} onRefresh={() => void load()} />;
}

function RefreshButton({ onRefresh }: { onRefresh: () => void }) {
  const { t } = useDesktopI18n();
  return (
    <button type="button" className="refresh" onClick={onRefresh}>
      <RefreshCcw size={16} /> {t.refresh}
    </button>
  );
}

function ActiveOrdersView({ state, actions, floating, onRefresh }: {
  state: ActiveOrdersState;
  actions: ActiveOrderActions;
  floating: boolean;
  onRefresh: () => void;
}) {
  const { t } = useDesktopI18n();
  if (state.loading) return <Loading />;
  if (state.error) {
    return (
      <div className="order-list">
        <div className="error">{state.error}</div>
        <RefreshButton onRefresh={onRefresh} />
      </div>
    );
  }
  if (state.orders.length === 0) {
    return (
      <div className="empty">
        <PackageOpen size={28} />
        {t.noActiveOrders}
      </div>
    );
  }
  return (
    <div className={floating ? "order-list floating-list" : "order-list"}>
      <UrgentOrderQueue state={state} actions={actions} />
      <RefreshButton onRefresh={onRefresh} />
      <OrderCards state={state} actions={actions} />
    </div>
  );
}

function OrderCards({ state, actions }: { state: ActiveOrdersState; actions: ActiveOrderActions }) {
  return (
    <>
      {state.orders.map((order) => (
        <OrderCard
          key={order._id}
          order={order}
          expanded={order._id === state.expandedOrderId}
          onToggle={() => actions.toggle(order)}
          onCancel={() => void actions.cancel(order)}
          onMarkReady={canMarkReady(order) ? () => void actions.markReady(order) : undefined}
        />
      ))}
    </>
  );
}
