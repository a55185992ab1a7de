import { useSessionStore } from "../core/session";
import { useDesktopI18n } from "../core/i18n";

/**
 * Placeholder for the desktop home: it will hold the header with the operator's and merchant's
 * logos, the action cards, the embedded active orders, completed deliveries and favourite drivers.
 */
export function DesktopHome() {
  const { t } = useDesktopI18n();
  const name = useSessionStore((state) => state.user?.name);
  const logout = useSessionStore((state) => state.logout);
  return (
    <main className="main" data-placeholder="desktop-home">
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
    </main>
  );
}
