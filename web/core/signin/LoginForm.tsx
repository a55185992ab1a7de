import type { FormEvent } from "react";
import { useDesktopI18n } from "../i18n";

export interface LoginFormProps {
  phone: string;
  password: string;
  error: string;
  loading: boolean;
  setPhone: (phone: string) => void;
  setPassword: (password: string) => void;
  submit: (event: FormEvent<HTMLFormElement>) => void;
}

export function LoginForm({ phone, password, error, loading, setPhone, setPassword, submit }: LoginFormProps) {
  const { t } = useDesktopI18n();
  return (
    <form className="form" onSubmit={submit}>
      <label>
        {t.phoneNumber}
        <input
          className="credential-input"
          dir="ltr"
          type="text"
          inputMode="tel"
          autoComplete="username"
          autoFocus
          value={phone}
          onChange={(event) => setPhone(event.target.value)}
        />
      </label>
      <label>
        {t.password}
        <input
          className="credential-input"
          dir="ltr"
          type="password"
          autoComplete="current-password"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
      </label>
      {error && <div className="error">{error}</div>}
      <button type="submit" className="primary" disabled={loading || !phone || !password}>
        {loading ? t.signingIn : t.login}
      </button>
    </form>
  );
}
