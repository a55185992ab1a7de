import { useSessionStore } from "../core/session";
import { useDesktopI18n } from "../core/i18n";

/** The signed-in greeting with the sign-out button, shared by the home placeholders. */
export function SignedInPanel() {
  const { t } = useDesktopI18n();
  const name = useSessionStore((state) => state.user?.name);
  const logout = useSessionStore((state) => state.logout);
  return (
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
  );
}
