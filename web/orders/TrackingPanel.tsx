import { useEffect, useRef, useState } from "react";
import { Copy, ExternalLink, MessageCircle, Share2 } from "lucide-react";
import type { Order } from "../core/contract";
import { useDesktopI18n } from "../core/i18n";
import { shareTrackingLink, trackingLink, whatsAppLink } from "./tracking";

export const COPIED_FEEDBACK_MS = 1600;

/** Share, copy, open and WhatsApp for an order's public tracking link; nothing without a link. */
export function TrackingPanel({
  order,
}: {
  order: Pick<Order, "publicTrackingToken" | "reference" | "thirdParty">;
}) {
  const { t } = useDesktopI18n();
  const [copied, setCopied] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearCopiedTimer(copiedTimer), []);

  const link = trackingLink(order);
  if (!link) return null;

  const copy = async () => {
    try {
      await navigator.clipboard?.writeText(link);
    } catch {
      // A refused clipboard shows nothing.
    }
    clearCopiedTimer(copiedTimer);
    setCopied(true);
    copiedTimer.current = setTimeout(() => setCopied(false), COPIED_FEEDBACK_MS);
  };

  return (
    <section className="tracking-panel">
      <div className="tracking-heading">
        <Share2 size={18} />
        <div>
          <strong>{t.shareTracking}</strong>
          <span>{t.shareTrackingDescription}</span>
        </div>
      </div>
      <code dir="ltr">{link}</code>
      <div className="tracking-actions">
        <button type="button" onClick={() => void shareTrackingLink(order)}>
          <Share2 size={16} /> {t.share}
        </button>
        <button type="button" onClick={() => void copy()}>
          <Copy size={16} /> {copied ? t.copied : t.copy}
        </button>
        <a href={link} target="_blank" rel="noreferrer">
          <ExternalLink size={16} /> {t.open}
        </a>
        <a href={whatsAppLink(order.reference, link, order.thirdParty?.phone)} target="_blank" rel="noreferrer">
          <MessageCircle size={16} /> WhatsApp
        </a>
      </div>
    </section>
  );
}

function clearCopiedTimer(timer: { current: ReturnType<typeof setTimeout> | null }): void {
  if (timer.current !== null) clearTimeout(timer.current);
  timer.current = null;
}
