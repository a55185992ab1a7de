// TEMPORARY stand-in until the tracking panel lands; replaced on merge.
import type { Order } from "../core/contract";
import { trackingLink } from "./tracking";

export function TrackingPanel({ order }: { order: Order }) {
  const link = trackingLink(order);
  if (!link) return null;
  return (
    <section className="tracking-panel">
      <code>{link}</code>
      <a href={link} target="_blank" rel="noreferrer">open</a>
    </section>
  );
}
