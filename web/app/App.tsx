import type { ReactNode } from "react";
import { Fragment, useEffect } from "react";
import { ActiveOrdersWindow } from "../orders/ActiveOrdersWindow";
import { NewDeliveryForm } from "../orders/NewDeliveryForm";
import { OrderDetailsWindow } from "../orders/OrderDetailsWindow";
import { PublicOrderWatcher } from "../orders/PublicOrderWatcher";
import { LauncherWindow } from "../desk/LauncherWindow";
import { PhoneKeypadWindow } from "../desk/PhoneKeypadWindow";
import { UpdateStatusBanner } from "../desk/UpdateStatusBanner";
import { WebLayout } from "../desk/WebLayout";
import { currentWindowName, isDesktopShell, showMainWindow } from "../core/bridge";
import { FeaturePiecesProvider } from "../core/featurePieces";
import { useDesktopI18n } from "../core/i18n";
import { PanelFrame } from "../core/PanelFrame";
import { useSessionStore } from "../core/session";
import { StagingBanner } from "../core/signin/StagingBanner";
import { ViewBoundary } from "../core/ViewBoundary";
import { Loading } from "../core/ui";
import { useAppBootstrap } from "./useAppBootstrap";
import { MainScreen } from "./MainScreen";
import { PAGE_PIECES } from "./pagePieces";


export function App() {
  return (
    <FeaturePiecesProvider pieces={PAGE_PIECES}>
      <Page />
    </FeaturePiecesProvider>
  );
}

// The bootstrap stays up when the view fails to draw: the session, realtime and the public-order
// watcher go on beneath the panel.
function Page() {
  const { hydrated, token } = useAppBootstrap();
  const watching = hydrated && isDesktopShell() && token !== null;
  return (
    <>
      {watching && (
        <ViewBoundary resetKey={token}>
          <PublicOrderWatcher key={token} />
        </ViewBoundary>
      )}
      <ViewBoundary resetKey={token}>
        <WindowView hydrated={hydrated} />
      </ViewBoundary>
    </>
  );
}

function WindowView({ hydrated }: { hydrated: boolean }) {
  if (!hydrated) return <Loading />;
  // The browser layout keeps its selected tab across sessions and keys its content on the session itself.
  if (!isDesktopShell()) return <WebLayout />;
  return (
    <>
      <StagingBanner />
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
  // A new session is a new page: nothing of the previous merchant's survives in its state.
  return <Fragment key={token}>{children}</Fragment>;
}
