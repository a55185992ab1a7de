import { readOperatorBrand } from "../branding";
import { useDesktopI18n } from "../i18n";
import { useVettedLogo } from "../useVettedLogo";

const BUILT_IN_LOGO = { ar: "/logo-arabic-horizontal.png", fr: "/logo-latin-horizontal.png" } as const;

/** The last operator's name and logo, read afresh at each render so a sign-out keeps the look. */
export function BrandBlock() {
  const { language, t } = useDesktopI18n();
  const brand = readOperatorBrand();
  const title = brand ? brand.name : t.merchantDesktop;
  const logoUrl = brand?.branding?.logoUrl;
  const logo = useVettedLogo(typeof logoUrl === "string" && logoUrl ? logoUrl : undefined) ?? BUILT_IN_LOGO[language];
  return (
    <div className="brand">
      <img className="brand-logo" src={logo} alt={title || t.logoAlt} />
      <div>
        <h1>{title}</h1>
        <p>{t.desktopSubtitle}</p>
      </div>
    </div>
  );
}
