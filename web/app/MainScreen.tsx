import { DesktopHome } from "../desk/DesktopHome";
import { useSessionStore } from "../core/session";
import { ChangePasswordScreen } from "../core/signin/ChangePasswordScreen";
import { LoginScreen } from "../core/signin/LoginScreen";

/** The main window's content: sign-in, a forced password change, or the home. */
export function MainScreen() {
  const token = useSessionStore((state) => state.token);
  const mustChangePassword = useSessionStore((state) => state.user?.mustChangePassword === true);
  if (!token) return <LoginScreen />;
  // Keyed on the session, so the next merchant's screens start from scratch.
  if (mustChangePassword) return <ChangePasswordScreen key={token} />;
  return <DesktopHome key={token} />;
}
