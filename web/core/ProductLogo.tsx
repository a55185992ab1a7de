import type { Language } from "./i18n";

/** The product's own logos (web/public) with their sizes, so that their places take their shape before they load. */
const PRODUCT_LOGOS = {
  ar: { src: "/logo-arabic-horizontal.png", width: 1085, height: 375 },
  fr: { src: "/logo-latin-horizontal.png", width: 1150, height: 375 },
} as const;

/** The product's logo in `language`'s script, as the default of a logo place. */
export function ProductLogo({ language, className, alt }: { language: Language; className: string; alt: string }) {
  const { src, width, height } = PRODUCT_LOGOS[language];
  return <img className={className} src={src} width={width} height={height} alt={alt} />;
}
