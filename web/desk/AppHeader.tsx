import { Bike, Menu, Plus } from "lucide-react";
import { BackendPicture } from "../core/BackendPicture";
import type { OperatorBrand } from "../core/branding";
import { useDesktopI18n } from "../core/i18n";
import { ProductLogo } from "../core/ProductLogo";
import type { SessionUser } from "../core/session";

function nonEmpty(value: unknown): string | undefined {
  return typeof value === "string" && value ? value : undefined;
}

/** The operator's branding logo wins over the merchant's own logo. */
export function headerLogo(brand: OperatorBrand | null | undefined, logoUrl: string | null | undefined): string | undefined {
  return nonEmpty(brand?.branding?.logoUrl) ?? nonEmpty(logoUrl);
}

export function userOperator(user: SessionUser | null | undefined): OperatorBrand | undefined {
  return user?.operator;
}

export function AppHeader({
  logoUrl,
  name,
  operatorBrand,
  openMenu,
}: {
  logoUrl: string | null | undefined;
  name: string | undefined;
  operatorBrand: OperatorBrand | undefined;
  openMenu: () => void;
}) {
  const { language, t } = useDesktopI18n();
  return (
    <header className="app-header web-header">
      <div className="header-brand">
        <BackendPicture
          url={headerLogo(operatorBrand, logoUrl)}
          className="merchant-logo"
          alt=""
          fallback={<ProductLogo language={language} className="header-logo" alt="" />}
        />
        <div>
          <small className="eyebrow">{t.hello}</small>
          <h1>{name}</h1>
        </div>
      </div>
      <div className="header-actions">
        <button type="button" className="ghost icon-only" aria-label={t.positionWindow} onClick={openMenu}>
          <Menu size={18} />
        </button>
      </div>
    </header>
  );
}

export function ActionGrid({ onCreate, onActive }: { onCreate: () => void; onActive: () => void }) {
  const { t } = useDesktopI18n();
  return (
    <div className="action-grid">
      <button type="button" className="action-card primary-card" onClick={onCreate}>
        <Plus size={28} />
        <span>{t.newDelivery}</span>
        <small>{t.quickCreate}</small>
      </button>
      <button type="button" className="action-card" onClick={onActive}>
        <Bike size={28} />
        <span>{t.activeOrders}</span>
        <small>{t.consultActive}</small>
      </button>
    </div>
  );
}
