// The public tracking link of an order, its share text and the WhatsApp
// click-to-chat link that sends the text to the order's third party.
import type { Order } from "../core/contract";

/** One trailing "/" is tolerated in a configured base address. */
function withoutTrailingSlash(base: string): string {
  return base.endsWith("/") ? base.slice(0, -1) : base;
}

/** Build settings: the public web site and WhatsApp's click-to-chat service. */
export const PUBLIC_SITE_URL = withoutTrailingSlash(import.meta.env.DROVIKA_PUBLIC_SITE_URL);
export const WHATSAPP_URL = withoutTrailingSlash(import.meta.env.DROVIKA_WHATSAPP_URL);

/** Tunisia's country calling code, put before a local 8-digit number. */
export const LOCAL_COUNTRY_CODE = "216";
const LOCAL_NUMBER_LENGTH = 8;

export function digitsOnly(text: string): string {
  return text.replace(/[^0-9]/g, "");
}

// "." and ".." are dot segments however they are written (a browser resolves "%2E%2E" too): the
// link would lead to the site's root or to /track/ itself, so such a token gives no link.
const DOT_SEGMENTS = new Set([".", ".."]);

/** The order's public tracking address, or "" when the back end gave it no usable token. */
export function trackingLink(
  order: Pick<Order, "publicTrackingToken">,
  base: string = PUBLIC_SITE_URL,
): string {
  const token = order.publicTrackingToken;
  if (!token || DOT_SEGMENTS.has(token)) return "";
  return `${withoutTrailingSlash(base)}/track/${encodeURIComponent(token)}`;
}

/** The same French text in both interface languages: it is sent to the customer. */
export function shareMessage(reference: string, link: string): string {
  return `Votre commande Drovika ${reference}: ${link}`;
}

export function whatsAppLink(
  reference: string,
  link: string,
  phone: string | null | undefined,
  base: string = WHATSAPP_URL,
): string {
  const digits = digitsOnly(phone ?? "");
  const number = digits.length === LOCAL_NUMBER_LENGTH ? `${LOCAL_COUNTRY_CODE}${digits}` : digits;
  return `${withoutTrailingSlash(base)}/${number}?text=${encodeURIComponent(shareMessage(reference, link))}`;
}

/** The system share sheet when the page has one, else the share text on the clipboard. */
export async function shareTrackingLink(
  order: Pick<Order, "publicTrackingToken" | "reference">,
  nav: Navigator = navigator,
): Promise<void> {
  const link = trackingLink(order);
  if (!link) return;
  const text = shareMessage(order.reference, link);
  try {
    if (typeof nav.share === "function") {
      await nav.share({ title: order.reference, text, url: link });
      return;
    }
    await nav.clipboard?.writeText(text);
  } catch {
    // A dismissed share sheet or a refused clipboard is the merchant's choice; nothing to show.
  }
}
