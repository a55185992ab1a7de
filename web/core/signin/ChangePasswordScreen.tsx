import { useState, type FormEvent } from "react";
import { apiClient, describeError } from "../api";
import { useDesktopI18n } from "../i18n";
import { useSessionStore } from "../session";
import { BrandBlock } from "./BrandBlock";

export const MIN_PASSWORD_LENGTH = 6;

export function ChangePasswordButtons() {
  const { t } = useDesktopI18n();
  const logout = useSessionStore((state) => state.logout);
  return (
    <>
      <button type="submit" className="primary">
        {t.changePassword}
      </button>
      <button type="button" className="secondary" onClick={() => void logout()}>
        {t.logout}
      </button>
    </>
  );
}

export function ChangePasswordScreen() {
  const { t } = useDesktopI18n();
  const updateUser = useSessionStore((state) => state.updateUser);
  const [currentPassword, setCurrentPassword] = useState("");
  const [newPassword, setNewPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState("");

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    // Length is checked before the match, so a short password never reads as a mismatch.
    if ([...newPassword].length < MIN_PASSWORD_LENGTH) {
      setError(t.passwordTooShort);
      return;
    }
    if (newPassword !== confirmation) {
      setError(t.passwordsDoNotMatch);
      return;
    }
    try {
      await apiClient.post("/auth/change-password", { currentPassword, newPassword });
      updateUser({ mustChangePassword: false });
    } catch (failure) {
      setError(describeError(failure, t.loginFailed));
    }
  };

  return (
    <main className="main login">
      <section className="login-box">
        <BrandBlock />
        <form className="form" onSubmit={(event) => void submit(event)}>
          <input
            type="password"
            autoComplete="current-password"
            placeholder={t.currentPassword}
            value={currentPassword}
            onChange={(event) => setCurrentPassword(event.target.value)}
          />
          <input
            type="password"
            autoComplete="new-password"
            placeholder={t.newPassword}
            value={newPassword}
            onChange={(event) => setNewPassword(event.target.value)}
          />
          <input
            type="password"
            autoComplete="new-password"
            placeholder={t.confirmPassword}
            value={confirmation}
            onChange={(event) => setConfirmation(event.target.value)}
          />
          {error && <div className="error">{error}</div>}
          <ChangePasswordButtons />
        </form>
      </section>
    </main>
  );
}
