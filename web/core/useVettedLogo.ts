import { useEffect, useState } from "react";
import { settledVettedLogo, vettedLogo } from "./branding";

/**
 * The image source to show for a logo from the back end: its vetted small PNG once ready;
 * undefined while it is vetted, or when it cannot be (the caller shows its default logo).
 */
export function useVettedLogo(logoUrl: string | undefined): string | undefined {
  const [settled, setSettled] = useState<{ logoUrl: string; shown: string | null }>();
  useEffect(() => {
    if (!logoUrl || settledVettedLogo(logoUrl) !== undefined) return;
    let live = true;
    const settle = (shown: string | null) => {
      if (live) setSettled({ logoUrl, shown });
    };
    vettedLogo(logoUrl).then(settle, () => settle(null));
    return () => {
      live = false;
    };
  }, [logoUrl]);
  if (!logoUrl) return undefined;
  const shown = settled?.logoUrl === logoUrl ? settled.shown : settledVettedLogo(logoUrl);
  return shown ?? undefined;
}
