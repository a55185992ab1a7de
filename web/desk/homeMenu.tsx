// The side drawer of the signed-in homes (desktop and browser) with the about dialog it opens.
import { useState, type ReactNode } from "react";
import { aboutTitle } from "../core/branding";
import { useDesktopI18n } from "../core/i18n";
import { useSessionStore } from "../core/session";
import { SideDrawer } from "../core/ui";
import { AboutDialog } from "./AboutDialog";
import { userOperator } from "./AppHeader";

export function useHomeMenu(): { openMenu: () => void; menu: ReactNode } {
  const { language, t, toggleLanguage } = useDesktopI18n();
  const operator = useSessionStore((state) => userOperator(state.user));
  const logout = useSessionStore((state) => state.logout);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);

  const menu = (
    <>
      <SideDrawer
        open={drawerOpen}
        onClose={() => setDrawerOpen(false)}
        onAbout={() => {
          setDrawerOpen(false);
          setAboutOpen(true);
        }}
        onLanguage={toggleLanguage}
        languageLabel={t.language}
        aboutLabel={aboutTitle(operator ?? null, language)}
        logoutLabel={t.logout}
        onLogout={() => void logout()}
      />
      {aboutOpen && <AboutDialog onClose={() => setAboutOpen(false)} />}
    </>
  );
  return { openMenu: () => setDrawerOpen(true), menu };
}
