import type { ReactNode } from "react";
import { Earth, Info, LogOut } from "lucide-react";
import type { OrderStatus } from "./contract";
import { statusLabel, useDesktopI18n } from "./i18n";

/**
 * A value that mixes digits with Latin text (amount, distance, minutes, phone, reference,
 * version): isolated and written left to right, so it reads the same inside Arabic text.
 */
export function LtrValue({ children }: { children: ReactNode }) {
  return <bdi dir="ltr">{children}</bdi>;
}

export function StatusBadge({ status }: { status: OrderStatus }) {
  const { language } = useDesktopI18n();
  return <span className={`status ${status}`}>{statusLabel(status, language)}</span>;
}

export function SectionTitle({ children }: { children: ReactNode }) {
  return <h3 className="section-title">{children}</h3>;
}

export function ChipGrid({ children }: { children: ReactNode }) {
  return <div className="chip-grid">{children}</div>;
}

export function InfoItem({ label, value }: { label: ReactNode; value: ReactNode }) {
  return (
    <div className="info">
      <span>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

export function RouteLine({ icon, label, value }: { icon: ReactNode; label: ReactNode; value: ReactNode }) {
  return (
    <div className="route-line">
      <span>{icon}</span>
      <div>
        <small>{label}</small>
        <strong>{value}</strong>
      </div>
    </div>
  );
}

export function Metric({
  icon,
  label,
  value,
  featured = false,
}: {
  icon: ReactNode;
  label: ReactNode;
  value: ReactNode;
  featured?: boolean;
}) {
  return (
    <div className={featured ? "metric featured" : "metric"}>
      {icon}
      <strong>{value}</strong>
      <span>{label}</span>
    </div>
  );
}

export function PersonLine({
  icon,
  label,
  value,
  meta,
}: {
  icon: ReactNode;
  label: ReactNode;
  value: ReactNode;
  meta?: ReactNode;
}) {
  return (
    <div className="person-line">
      <span>{icon}</span>
      <div>
        <small>{label}</small>
        <strong>{value}</strong>
        {meta ? <em>{meta}</em> : null}
      </div>
    </div>
  );
}

export function Loading() {
  const { t } = useDesktopI18n();
  return (
    <div className="loading">
      <span className="spinner" />
      {t.loading}
    </div>
  );
}

export interface SideDrawerProps {
  open: boolean;
  onClose: () => void;
  onAbout: () => void;
  onLanguage: () => void;
  languageLabel: string;
  aboutLabel: string;
  logoutLabel: string;
  onLogout?: () => void;
}

/** Controlled by its caller: clicking an item never closes it by itself. */
export function SideDrawer({
  open,
  onClose,
  onAbout,
  onLanguage,
  languageLabel,
  aboutLabel,
  logoutLabel,
  onLogout,
}: SideDrawerProps) {
  const { t } = useDesktopI18n();
  if (!open) return null;
  return (
    <div className="drawer-backdrop" onClick={onClose}>
      <aside className="side-drawer" onClick={(event) => event.stopPropagation()}>
        <button type="button" className="drawer-item" onClick={onLanguage}>
          <Earth size={18} /> {languageLabel}
        </button>
        <button type="button" className="drawer-item" onClick={onAbout}>
          <Info size={18} /> {aboutLabel || t.aboutDrovika}
        </button>
        {onLogout && (
          <button type="button" className="drawer-item danger-text" onClick={onLogout}>
            <LogOut size={18} /> {logoutLabel}
          </button>
        )}
      </aside>
    </div>
  );
}
