import { useState, type FormEvent } from "react";
import { Menu } from "lucide-react";
import { describeError } from "../api";
import { aboutTitle, readOperatorBrand } from "../branding";
import { useFeaturePieces } from "../featurePieces";
import { useDesktopI18n } from "../i18n";
import { useSessionStore } from "../session";
import { SideDrawer } from "../ui";
import { BrandBlock } from "./BrandBlock";
import { LoginForm } from "./LoginForm";

export function LoginScreen() {
  const { language, t, toggleLanguage } = useDesktopI18n();
  const login = useSessionStore((state) => state.login);
  const loading = useSessionStore((state) => state.loading);
  const [phone, setPhone] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState("");
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const { AboutDialog } = useFeaturePieces();

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    setError("");
    try {
      // The phone is trimmed; the password is sent exactly as typed.
      await login(phone.trim(), password);
    } catch (failure) {
      setError(describeError(failure, t.loginFailed, t));
    }
  };

  return (
    <main className="main login">
      <section className="login-box">
        <button type="button" className="language-switch" onClick={() => setDrawerOpen(true)}>
          <Menu size={16} />
        </button>
        <BrandBlock />
        <LoginForm
          phone={phone}
          password={password}
          error={error}
          loading={loading}
          setPhone={setPhone}
          setPassword={setPassword}
          submit={(event) => void submit(event)}
        />
      </section>
      <SideDrawer
        open={drawerOpen}
        onClose={() => setDrawerOpen(false)}
        onAbout={() => {
          setDrawerOpen(false);
          setAboutOpen(true);
        }}
        onLanguage={toggleLanguage}
        languageLabel={t.language}
        aboutLabel={aboutTitle(readOperatorBrand(), language)}
        logoutLabel={t.logout}
      />
      {aboutOpen && AboutDialog && <AboutDialog onClose={() => setAboutOpen(false)} />}
    </main>
  );
}
