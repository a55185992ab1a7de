import { openWindow } from "../core/bridge";
import { useSessionStore } from "../core/session";
import { EmbeddedActiveOrders } from "../orders/EmbeddedActiveOrders";
import { SupportCallLink } from "../orders/SupportCallLink";
import { ActionGrid, AppHeader, userOperator } from "./AppHeader";
import { CompletedDeliveries } from "./CompletedDeliveries";
import { FavoriteDrivers } from "./FavoriteDrivers";
import { useHomeMenu } from "./homeMenu";
import { useMerchantLogoRefresh } from "./useMerchantLogoRefresh";

/** The main window once signed in: the two actions open the floating panels. */
export function DesktopHome() {
  const user = useSessionStore((state) => state.user);
  const { openMenu, menu } = useHomeMenu();
  useMerchantLogoRefresh(true);
  return (
    <main className="main">
      <AppHeader logoUrl={user?.logoUrl} name={user?.name} operatorBrand={userOperator(user)} openMenu={openMenu} />
      {menu}
      <ActionGrid onCreate={() => void openWindow("create")} onActive={() => void openWindow("active")} />
      <FavoriteDrivers />
      <EmbeddedActiveOrders />
      <CompletedDeliveries />
      <SupportCallLink />
    </main>
  );
}
