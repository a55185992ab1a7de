// A window's view that fails to draw leaves a panel the merchant can act on, never a blank window.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { currentWindowName } from "./bridge";
import { errorReporter } from "./errorReporter";
import { useDesktopI18n } from "./i18n";
import { useSessionStore } from "./session";

const COMPONENT_STACK_LIMIT = 2000;

interface Props {
  /** A change of it (the session) draws the view afresh, without remounting it when it drew. */
  resetKey: unknown;
  children: ReactNode;
}

/** Catches a render fault of the view below it, reports it and shows `ViewFailedPanel`. */
export class ViewBoundary extends Component<Props, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError(): { failed: boolean } {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    const componentStack = (info.componentStack ?? "").slice(0, COMPONENT_STACK_LIMIT);
    void errorReporter.capture(error, { kind: "exception", context: { window: currentWindowName, componentStack } });
  }

  override componentDidUpdate(previous: Props): void {
    if (this.state.failed && previous.resetKey !== this.props.resetKey) this.setState({ failed: false });
  }

  override render(): ReactNode {
    return this.state.failed ? <ViewFailedPanel /> : this.props.children;
  }
}

export function ViewFailedPanel() {
  const { t } = useDesktopI18n();
  const signedIn = useSessionStore((state) => state.token !== null);
  // On the page's own background: what drew it may be what failed.
  return (
    <main className="main">
      <div className="error view-failed" role="alert">
        <p>{t.viewFailed}</p>
        <button type="button" className="primary full" onClick={() => window.location.reload()}>
          {t.reload}
        </button>
        {signedIn && (
          <button type="button" className="ghost full" onClick={() => void useSessionStore.getState().logout()}>
            {t.logout}
          </button>
        )}
      </div>
    </main>
  );
}
