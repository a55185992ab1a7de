import { BackendPicture } from "../BackendPicture";
import { readOperatorBrand } from "../branding";
import { useDesktopI18n } from "../i18n";
import { ProductLogo } from "../ProductLogo";

/** The last operator's name and logo, read afresh at each render so a sign-out keeps the look. */
export function BrandBlock() {
  const { language, t } = useDesktopI18n();
  const brand = readOperatorBrand();
  const title = brand ? brand.name : t.merchantDesktop;
  const alt = title || t.logoAlt;
  const logoUrl = brand?.branding?.logoUrl;
  return (
    <div className="brand">
      <BackendPicture
        url={typeof logoUrl === "string" ? logoUrl : undefined}
        className="brand-logo"
        alt={alt}
        fallback={<ProductLogo language={language} className="brand-logo" alt={alt} />}
      />
      <div>
        <h1>{title}</h1>
        <p>{t.desktopSubtitle}</p>
      </div>
    </div>
  );
}
