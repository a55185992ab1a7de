import { X } from "lucide-react";
import { BackendPicture } from "../core/BackendPicture";
import { readOperatorBrand, type OperatorBrand } from "../core/branding";
import { isDesktopShell } from "../core/bridge";
import type { Diagnostics, Environment } from "../core/environment";
import { formatDateTime, useDesktopI18n } from "../core/i18n";
import { IconButton } from "../core/IconButton";
import { ProductLogo } from "../core/ProductLogo";
import { useSessionStore } from "../core/session";
import { LtrValue } from "../core/ui";
import { useDeveloperOptions } from "./developerOptions";

const DEFAULT_BRAND_NAME = "Drovika";
/** Our own shell: the pages run in WebKitGTK inside a GTK desktop application. */
export const SHELL_RUNTIME = "WebKitGTK Desktop";
export const WEB_RUNTIME = "Web PWA";
/** The dialog's default logo is the Arabic one in both languages. */
const DEFAULT_LOGO_LANGUAGE = "ar";
/** The system and processor this shell was built for (the back end is told another name). */
export const SHELL_BUILD_PLATFORM = import.meta.env.DROVIKA_BUILD_PLATFORM;

/** The signed-in merchant's operator, else the last operator stored on this machine. */
function dialogBrand(operator: OperatorBrand | undefined): OperatorBrand | null {
  if (operator && typeof operator.name === "string" && operator.name) return operator;
  return readOperatorBrand();
}

function brandLogoUrl(brand: OperatorBrand | null): string | undefined {
  const logoUrl = brand?.branding?.logoUrl;
  return typeof logoUrl === "string" && logoUrl ? logoUrl : undefined;
}

export function AboutDialog({ onClose }: { onClose: () => void }) {
  const { t } = useDesktopI18n();
  const operator = useSessionStore((state) => state.user?.operator);
  const { diagnostics, devEnabled, unlockDevOptions, switchEnvironment, disable } = useDeveloperOptions(t);
  const brand = dialogBrand(operator);
  const brandName = brand?.name || DEFAULT_BRAND_NAME;

  return (
    <div className="modal-backdrop" onClick={onClose}>
      <section className="about-modal" onClick={(event) => event.stopPropagation()}>
        <IconButton label={t.close} className="icon close-button" onClick={onClose}>
          <X size={18} />
        </IconButton>
        <BackendPicture
          url={brandLogoUrl(brand)}
          className="about-logo"
          alt={brandName}
          fallback={<ProductLogo language={DEFAULT_LOGO_LANGUAGE} className="about-logo" alt={brandName} />}
        />
        <AboutInfo diagnostics={diagnostics} unlock={unlockDevOptions} brandName={brandName} />
        {devEnabled && (
          <DeveloperOptions
            diagnostics={diagnostics}
            switchEnvironment={(target) => void switchEnvironment(target)}
            disable={disable}
          />
        )}
      </section>
    </div>
  );
}

export function AboutInfo({
  diagnostics,
  unlock,
  brandName,
}: {
  diagnostics: Diagnostics;
  unlock: () => void;
  brandName: string;
}) {
  const { language, t } = useDesktopI18n();
  const inShell = isDesktopShell();
  const firstOpened = diagnostics.firstOpenedAt ? formatDateTime(diagnostics.firstOpenedAt, language) : t.unknown;
  return (
    <div className="about-panel">
      <InfoLine label={t.app} value={`${brandName} ${inShell ? "Merchant Desktop" : "Merchant Web"}`} />
      <InfoLine label={t.platform} value={inShell ? SHELL_BUILD_PLATFORM : diagnostics.platform} ltr />
      <button type="button" className="info-line tap-line" onClick={unlock}>
        <small>{t.version}</small>
        <strong>
          <LtrValue>{`${diagnostics.versionName} (${diagnostics.versionCode})`}</LtrValue>
        </strong>
      </button>
      <InfoLine label={t.firstOpened} value={firstOpened} />
      <InfoLine label={t.runtime} value={inShell ? SHELL_RUNTIME : WEB_RUNTIME} />
    </div>
  );
}

export function DeveloperOptions({
  diagnostics,
  switchEnvironment,
  disable,
}: {
  diagnostics: Diagnostics;
  switchEnvironment: (target: Environment) => void;
  disable: () => void;
}) {
  const { t } = useDesktopI18n();
  return (
    <div className="about-panel">
      <InfoLine label={t.environment} value={diagnostics.environment} />
      <InfoLine label={t.api} value={diagnostics.apiBaseUrl} ltr />
      <label className="switch-line">
        <span>{t.useStagingBackend}</span>
        <input
          type="checkbox"
          checked={diagnostics.environment === "staging"}
          onChange={(event) => switchEnvironment(event.target.checked ? "staging" : "production")}
        />
      </label>
      <button type="button" className="drawer-item danger-text" onClick={disable}>
        {t.disableDeveloperOptions}
      </button>
    </div>
  );
}

/** With `ltr`, a value made of Latin text and digits (a platform name, an address). */
export function InfoLine({ label, value, ltr = false }: { label: string; value: string; ltr?: boolean }) {
  const { t } = useDesktopI18n();
  return (
    <div className="info-line">
      <small>{label}</small>
      <strong>{value && ltr ? <LtrValue>{value}</LtrValue> : value || t.unknown}</strong>
    </div>
  );
}
