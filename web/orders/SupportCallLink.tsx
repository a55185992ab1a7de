// The home screens' button that calls the operator's support.
import { Headphones, Phone } from "lucide-react";
import { useDesktopI18n } from "../core/i18n";
import { useSessionStore, type SessionUser } from "../core/session";
import { LtrValue } from "../core/ui";

/** The service's own support line, for merchants without an operator (a build setting). */
export const DEFAULT_SUPPORT_PHONE: string = import.meta.env.DROVIKA_DEFAULT_SUPPORT_PHONE;

/** The operator's support number; the service's own without an operator; "" when the operator has none. */
export function supportPhoneOf(user: SessionUser | null): string {
  const operator = user?.operator;
  if (typeof operator !== "object" || operator === null) return DEFAULT_SUPPORT_PHONE;
  const phone = operator.branding?.supportPhone;
  return typeof phone === "string" ? phone : "";
}

export function SupportCallLink() {
  const { t } = useDesktopI18n();
  const phone = useSessionStore((state) => supportPhoneOf(state.user));
  if (!phone) return null;
  return (
    // A new browsing context: the shell hands it to the dialler instead of leaving the page.
    <a className="support-call" href={`tel:${phone}`} target="_blank" rel="noreferrer">
      <Headphones size={20} />
      <span>
        <strong>{t.callSupport}</strong>
        <small>
          <LtrValue>{phone}</LtrValue>
        </small>
      </span>
      <Phone size={18} />
    </a>
  );
}
