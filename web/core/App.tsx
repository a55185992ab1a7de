import type { ReactNode } from "react";
import { useEffect } from "react";
import { ActiveOrdersWindow } from "../orders/ActiveOrdersWindow";
import { NewDeliveryForm } from "../orders/NewDeliveryForm";
import { OrderDetailsWindow } from "../orders/OrderDetailsWindow";
import { PublicOrderWatcher } from "../orders/PublicOrderWatcher";
import { LauncherWindow } from "../desk/LauncherWindow";
import { PhoneKeypadWindow } from "../desk/PhoneKeypadWindow";
import { UpdateStatusBanner } from "../desk/UpdateStatusBanner";
import { WebLayout } from "../desk/WebLayout";
import { useAppBootstrap } from "./bootstrap";
import { currentWindowName, isDesktopShell, showMainWindow } from "./bridge";
import { useDesktopI18n } from "./i18n";
import { PanelFrame } from "./PanelFrame";
import { useSessionStore } from "./session";
import { MainScreen } from "./signin/MainScreen";
import { StagingBanner } from "./signin/StagingBanner";
import { Loading } from "./ui";

export function App() {
  const { hydrated, token } = useAppBootstrap();
  if (!hydrated) return <Loading />;
  if (!isDesktopShell()) return <WebLayout />;
  return (
    <>
      <StagingBanner />
      {token && <PublicOrderWatcher />}
      {currentWindowName === "main" && <UpdateStatusBanner />}
      <WindowRouter />
    </>
  );
}

export function WindowRouter() {
  switch (currentWindowName) {
    case "launcher":
      return <LauncherWindow />;
    case "create":
      return (
        <SignInGuard>
          <NewDeliveryForm />
        </SignInGuard>
      );
    case "active":
      return (
        <SignInGuard>
          <ActiveOrdersWindow />
        </SignInGuard>
      );
    case "details":
      return (
        <SignInGuard>
          <OrderDetailsWindow />
        </SignInGuard>
      );
    case "phone-keypad":
      return <PhoneKeypadWindow />;
    default:
      return <MainScreen />;
  }
}

/** Panel pages need a session; without one they point the merchant at the main window. */
export function SignInGuard({ children }: { children: ReactNode }) {
  const { t } = useDesktopI18n();
  const token = useSessionStore((state) => state.token);
  const mustChangePassword = useSessionStore((state) => state.user?.mustChangePassword === true);

  useEffect(() => {
    if (!token) void showMainWindow();
  }, [token]);

  if (!token || mustChangePassword) {
    return (
      <PanelFrame title={t.loginRequired}>
        <div className="empty">{t.openAppToContinue}</div>
        <button type="button" className="primary full" onClick={() => void showMainWindow()}>
          {t.openApp}
        </button>
      </PanelFrame>
    );
  }
  return <>{children}</>;
}
