import { ChangePasswordScreen } from "../core/signin/ChangePasswordScreen";
import { LoginScreen } from "../core/signin/LoginScreen";
import { StagingBanner } from "../core/signin/StagingBanner";
import { useDesktopI18n } from "../core/i18n";
import { useSessionStore } from "../core/session";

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
  const { t } = useDesktopI18n();
  const name = useSessionStore((state) => state.user?.name);
  const logout = useSessionStore((state) => state.logout);
  return (
    <div className="web-shell" data-placeholder="web-home">
      <section className="web-panel">
        <h1>{t.home}</h1>
        {name && (
          <p>
            {t.hello} {name}
          </p>
        )}
        <button type="button" className="secondary" onClick={() => void logout()}>
          {t.logout}
        </button>
      </section>
    </div>
  );
}
