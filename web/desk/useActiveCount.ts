// The launcher's count of active orders: fetched by this page, and taken over from whatever
// another window (the active-orders list, another launcher) publishes.
import { useEffect, useState } from "react";
import { fetchActiveOrders } from "../core/api";
import { subscribeRealtime } from "../core/realtime";
import { ACTIVE_COUNT_KEY, readActiveCount, writeActiveCount } from "../core/sharedValues";
import { coalesced } from "../core/coalesce";

export const ACTIVE_COUNT_REFRESH_MS = 30000;

/** The count to badge; 0 without a session, whatever another session left stored. */
export function useActiveCount(token: string | null): number {
  const [count, setCount] = useState(() => (token ? readActiveCount() : 0));

  useEffect(() => {
    if (!token) {
      setCount(0);
      return;
    }
    let live = true;
    const refresh = (): Promise<void> =>
      fetchActiveOrders().then(
        (orders) => {
          if (!live) return;
          setCount(orders.length);
          writeActiveCount(orders.length);
        },
        // A failed refresh keeps the last count until the next one.
        () => undefined,
      );
    const takeOver = (event: StorageEvent) => {
      if (event.key === ACTIVE_COUNT_KEY) setCount(readActiveCount());
    };

    void refresh();
    // A burst of events of either kind costs the refresh under way and one after it.
    const recount = coalesced(refresh);
    const stopStatus = subscribeRealtime("order:status:changed", () => void recount());
    const stopDriver = subscribeRealtime("order:driver:changed", () => void recount());
    const timer = setInterval(() => void refresh(), ACTIVE_COUNT_REFRESH_MS);
    window.addEventListener("storage", takeOver);
    return () => {
      live = false;
      clearInterval(timer);
      stopStatus();
      stopDriver();
      window.removeEventListener("storage", takeOver);
    };
  }, [token]);

  // Not even for the one frame before the effect above has run.
  return token ? count : 0;
}
