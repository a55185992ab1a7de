import {
  findTrayIcon,
  isDesktopShell,
  setCurrentWindowIcon,
  setCurrentWindowTitle,
  setTrayIcon,
  setTrayTooltip,
} from "./bridge";
import { primaryTextColor, textOnPrimary } from "./contrast";
import type { Language } from "./i18n";
import { iconPng } from "./pictureIcon";
import { holdPicture, pictureFor } from "./pictures";
import { readOperator } from "./records";
import { setItemMakingRoom } from "./storageRelief";

export interface Branding {
  primaryColor?: string;
  logoUrl?: string;
  supportPhone?: string;
}

/**
 * The operator record inside the user, as the pages keep it: only the members they read, so that
 * no other member, of any size, is stored (it would crowd the session out of the storage).
 */
export interface OperatorBrand {
  name: string;
  branding?: Branding;
}

export const OPERATOR_BRAND_KEY = "drovika_operator_brand";
export const TRAY_ICON_ID = "drovika-merchant";

const BRAND_COLOR = /^#[0-9a-f]{6}$/i;

function brandingOf(brand: OperatorBrand): Branding {
  const branding = brand.branding;
  return typeof branding === "object" && branding !== null ? branding : {};
}

function logoUrlOf(brand: OperatorBrand): string {
  const { logoUrl } = brandingOf(brand);
  return typeof logoUrl === "string" ? logoUrl : "";
}

/** The stored operator, read as a record from the back end is: an earlier version's extra members are not taken. */
export function readOperatorBrand(): OperatorBrand | null {
  const text = localStorage.getItem(OPERATOR_BRAND_KEY);
  if (text === null) return null;
  try {
    return readOperator(JSON.parse(text));
  } catch {
    return null;
  }
}

/** With a record: stores and returns what the pages keep of it; without one: the stored record. */
export function resolveOperatorBrand(brand?: OperatorBrand | null): OperatorBrand | null {
  const kept = readOperator(brand);
  if (!kept) return readOperatorBrand();
  try {
    setItemMakingRoom(OPERATOR_BRAND_KEY, JSON.stringify(kept));
  } catch (error) {
    // The brand still applies in this window; a full storage never blocks a sign-in.
    console.error("operator brand not stored", error);
  }
  return kept;
}

export function applyBrandColor(brand: OperatorBrand): void {
  const { primaryColor } = brandingOf(brand);
  if (typeof primaryColor !== "string" || !BRAND_COLOR.test(primaryColor)) return;
  const root = document.documentElement.style;
  root.setProperty("--primary", primaryColor);
  root.setProperty("--accent", primaryColor);
  applyBrandTextColors(root, primaryColor);
}

/** Text in and on the operator's colour, derived from it so that it reads whatever the colour. */
function applyBrandTextColors(root: CSSStyleDeclaration, primaryColor: string): void {
  root.setProperty("--primary-text", primaryTextColor(primaryColor));
  root.setProperty("--on-primary", textOnPrimary(primaryColor));
}

/** The logo each icon link was last pointed at (held while it is), so that a slower earlier logo never lands after it. */
const faviconLogos = new WeakMap<HTMLLinkElement, () => void>();

/** Points the page icon at the logo once the page may show it; a logo it may not show leaves the icon. */
export function applyFavicon(brand: OperatorBrand): void {
  const logoUrl = logoUrlOf(brand);
  if (!logoUrl) return;
  let link = document.querySelector<HTMLLinkElement>('link[rel="icon"]');
  if (!link) {
    link = document.createElement("link");
    link.rel = "icon";
    document.head.appendChild(link);
  }
  const icon = link;
  const latest = holdPicture(logoUrl);
  faviconLogos.get(icon)?.();
  faviconLogos.set(icon, latest);
  pictureFor(logoUrl).then(
    (picture) => {
      if (picture && faviconLogos.get(icon) === latest && icon.getAttribute("href") !== picture.src) icon.href = picture.src;
    },
    () => {},
  );
}

/** One application of a brand to the shell: it goes on only while no newer one has started. */
interface ShellRun {
  key: string;
  superseded: boolean;
  abort: AbortController;
}

const ignoreFailure = (operation: Promise<unknown>): Promise<void> => operation.then(() => undefined, () => undefined);

const runs = new WeakMap<object, ShellRun>();

function shellKeyOf(brand: OperatorBrand): string {
  return JSON.stringify([brand.name, logoUrlOf(brand)]);
}

/**
 * Tooltip, then the logo as an icon to the tray and the window. Shell failures are ignored one by
 * one; a run that a newer brand superseded issues nothing more.
 */
export async function brandTrayIcon(brand: OperatorBrand, run?: ShellRun): Promise<void> {
  const live = () => !run?.superseded;
  const tray = await findTrayIcon(TRAY_ICON_ID).catch(() => null);
  if (!tray || !live()) return;
  await ignoreFailure(setTrayTooltip(tray, `${brand.name} Merchant`));
  const logoUrl = logoUrlOf(brand);
  if (!logoUrl || !live()) return;
  const icon = await iconPng(logoUrl, run?.abort.signal).catch((error: unknown) => {
    // Unreachable now is not wrong for good: the next application of this brand tries again.
    if (run && !run.superseded && window.__drovikaShell) runs.delete(window.__drovikaShell);
    throw error;
  });
  if (!icon || !live()) return;
  await Promise.allSettled([setTrayIcon(tray, icon), setCurrentWindowIcon(icon)]);
}

/**
 * The shell's part of a brand, for this page's window and the tray. Brands apply in order and the
 * latest wins: starting one supersedes (and stops the logo fetch of) the one before. A brand that
 * this page already gave the shell is not given again.
 */
export async function brandShellWindow(brand: OperatorBrand): Promise<void> {
  const pageShell = window.__drovikaShell;
  if (!isDesktopShell() || !pageShell) return;
  const key = shellKeyOf(brand);
  const previous = runs.get(pageShell);
  if (previous?.key === key) return;
  if (previous) {
    previous.superseded = true;
    previous.abort.abort();
  }
  const run: ShellRun = { key, superseded: false, abort: new AbortController() };
  runs.set(pageShell, run);
  await Promise.allSettled([setCurrentWindowTitle(`${brand.name} Merchant`), brandTrayIcon(brand, run)]);
}

export function applyOperatorBrand(brand?: OperatorBrand | null): void {
  const resolved = resolveOperatorBrand(brand);
  if (!resolved) return;
  document.title = resolved.name;
  applyBrandColor(resolved);
  applyFavicon(resolved);
  void brandShellWindow(resolved);
}

export function aboutTitle(brand: OperatorBrand | null | undefined, language: Language): string {
  const name = brand && typeof brand.name === "string" && brand.name ? brand.name : "Drovika";
  return language === "ar" ? `حول ${name}` : `À propos de ${name}`;
}
