import { useState } from "react";
import { Bike, PackageOpen, Plus, type LucideIcon } from "lucide-react";
import { useDesktopI18n } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { ChangePasswordScreen } from "../core/signin/ChangePasswordScreen";
import { LoginScreen } from "../core/signin/LoginScreen";
import { StagingBanner } from "../core/signin/StagingBanner";
import type { TranslationKey } from "../core/translations";
import { ActiveOrdersList } from "../orders/ActiveOrdersList";
import { EmbeddedActiveOrders } from "../orders/EmbeddedActiveOrders";
import { NewDeliveryForm } from "../orders/NewDeliveryForm";
import { SupportCallLink } from "../orders/SupportCallLink";
import { ActionGrid, AppHeader, userOperator } from "./AppHeader";
import { FavoriteDrivers } from "./FavoriteDrivers";
import { useHomeMenu } from "./homeMenu";
import { useMerchantLogoRefresh } from "./useMerchantLogoRefresh";

export type WebTab = "home" | "create" | "active";

const TABS: readonly { tab: WebTab; icon: LucideIcon; textKey: TranslationKey }[] = [
  { tab: "home", icon: PackageOpen, textKey: "home" },
  { tab: "create", icon: Plus, textKey: "newDelivery" },
  { tab: "active", icon: Bike, textKey: "activeOrders" },
];

/** The browser page: one tabbed screen in place of the shell's windows. */
export function WebLayout() {
  const token = useSessionStore((state) => state.token);
  const mustChangePassword = useSessionStore((state) => state.user?.mustChangePassword === true);
  // Kept while signing out and in again within one page load; never stored.
  const [view, setView] = useState<WebTab>("home");
  useMerchantLogoRefresh(Boolean(token));

  if (token && mustChangePassword) return <ChangePasswordScreen />;
  if (!token) {
    return (
      <>
        <StagingBanner />
        <LoginScreen />
      </>
    );
  }
  // Keyed on the session: the next merchant's screens start from scratch; only the tab choice stays.
  return <SignedInLayout key={token} view={view} setView={setView} />;
}

function SignedInLayout({ view, setView }: { view: WebTab; setView: (view: WebTab) => void }) {
  const user = useSessionStore((state) => state.user);
  const { openMenu, menu } = useHomeMenu();
  return (
    <main className="main web-main">
      <StagingBanner />
      <div className="web-shell">
        <AppHeader logoUrl={user?.logoUrl} name={user?.name} operatorBrand={userOperator(user)} openMenu={openMenu} />
        <WebTabs view={view} setView={setView} />
        <section className="web-content">
          <WebContent view={view} setView={setView} />
        </section>
      </div>
      {menu}
    </main>
  );
}

export function WebTabs({ view, setView }: { view: WebTab; setView: (view: WebTab) => void }) {
  const { t } = useDesktopI18n();
  return (
    <nav className="web-tabs" aria-label={t.merchantDesktop}>
      {TABS.map(({ tab, icon: Icon, textKey }) => (
        <button key={tab} type="button" className={tab === view ? "active" : undefined} onClick={() => setView(tab)}>
          <Icon size={17} /> {t[textKey]}
        </button>
      ))}
    </nav>
  );
}

export function WebContent({ view, setView }: { view: WebTab; setView: (view: WebTab) => void }) {
  const { t } = useDesktopI18n();
  switch (view) {
    case "create":
      return <NewDeliveryForm web onCreated={() => setView("active")} />;
    case "active":
      return (
        <section className="web-panel">
          <div className="section-head">
            <h2>{t.activeOrders}</h2>
            <button type="button" className="primary" onClick={() => setView("create")}>
              <Plus size={16} /> {t.newDelivery}
            </button>
          </div>
          <ActiveOrdersList />
        </section>
      );
    default:
      return (
        <>
          <ActionGrid onCreate={() => setView("create")} onActive={() => setView("active")} />
          <FavoriteDrivers />
          <EmbeddedActiveOrders web onOpen={() => setView("active")} />
          <SupportCallLink />
        </>
      );
  }
}
