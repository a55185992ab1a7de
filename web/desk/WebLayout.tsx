import { ChangePasswordScreen } from "../core/signin/ChangePasswordScreen";
import { LoginScreen } from "../core/signin/LoginScreen";
import { StagingBanner } from "../core/signin/StagingBanner";
import { useSessionStore } from "../core/session";
import { SignedInPanel } from "./SignedInPanel";

/** The browser page: the sign-in screens, or (signed in) the tabbed home, create and active views. */
export function WebLayout() {
  const token = useSessionStore((state) => state.token);
  const mustChangePassword = useSessionStore((state) => state.user?.mustChangePassword === true);

  if (token && mustChangePassword) return <ChangePasswordScreen />;
  if (token) {
    return (
      <main className="main web-main">
        <StagingBanner />
        <WebHomePlaceholder />
      </main>
    );
  }
  return (
    <>
      <StagingBanner />
      <LoginScreen />
    </>
  );
}

/** Placeholder for the header, the three tabs and their content. */
function WebHomePlaceholder() {
  return (
    <div className="web-shell" data-placeholder="web-home">
      <SignedInPanel />
    </div>
  );
}
