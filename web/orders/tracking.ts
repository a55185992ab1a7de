// TEMPORARY stand-in until the tracking module lands; replaced on merge.
import type { Order } from "../core/contract";

export function trackingLink(order: Pick<Order, "publicTrackingToken">): string {
  const token = order.publicTrackingToken;
  if (!token) return "";
  return `${import.meta.env.DROVIKA_PUBLIC_SITE_URL.replace(/\/$/, "")}/track/${encodeURIComponent(token)}`;
}

export async function shareTrackingLink(_order: Order): Promise<void> {}
