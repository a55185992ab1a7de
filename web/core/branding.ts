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

/** Logos above this size are not handed to the shell as window and tray icons. */
export const MAX_LOGO_BYTES = 2 * 1024 * 1024;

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

/** The logo each icon link was last pointed at, so that a slower earlier logo never lands after it. */
const faviconLogos = new WeakMap<HTMLLinkElement, string>();

/** Points the page icon at the vetted logo once it is ready; a logo that fails vetting leaves the icon. */
export function applyFavicon(brand: OperatorBrand): void {
  const logoUrl = logoUrlOf(brand);
  if (!logoUrl) return;
  let link = document.querySelector<HTMLLinkElement>('link[rel="icon"]');
  if (!link) {
    link = document.createElement("link");
    link.rel = "icon";
    document.head.appendChild(link);
  }
  // Re-pointing the icon at the same logo would only vet it again.
  if (faviconLogos.get(link) === logoUrl) return;
  const icon = link;
  faviconLogos.set(icon, logoUrl);
  vettedLogo(logoUrl).then(
    (shown) => {
      if (shown && faviconLogos.get(icon) === logoUrl) icon.href = shown;
    },
    () => faviconLogos.delete(icon),
  );
}

/** Recognises the image formats a window or tray icon can be made from, by their first bytes. */
export function looksLikeImage(bytes: Uint8Array): boolean {
  const starts = (...prefix: number[]) => prefix.every((byte, index) => bytes[index] === byte);
  const ascii = (offset: number, text: string) =>
    [...text].every((char, index) => bytes[offset + index] === char.charCodeAt(0));
  if (starts(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)) return true; // PNG
  if (starts(0xff, 0xd8, 0xff)) return true; // JPEG
  if (ascii(0, "GIF87a") || ascii(0, "GIF89a")) return true;
  if (ascii(0, "RIFF") && ascii(8, "WEBP")) return true;
  if (ascii(0, "BM")) return true;
  if (starts(0x00, 0x00, 0x01, 0x00)) return true; // ICO
  return looksLikeSvg(bytes);
}

function looksLikeSvg(bytes: Uint8Array): boolean {
  const head = new TextDecoder().decode(bytes.subarray(0, 512)).trimStart().toLowerCase();
  return head.startsWith("<svg") || (head.startsWith("<?xml") && head.includes("<svg"));
}

/** The shell's icons are PNG files of at most this many pixels a side. */
export const MAX_ICON_SIDE = 256;
/** A logo larger than this a side is never decoded by the page; the icons stay as they are. */
const MAX_DRAWN_SIDE = 4096;
/** Loading and drawing a logo into an icon gives up after this long; the icons then stay as they are. */
export const LOGO_DRAW_BUDGET_MS = 10000;

/** Width and height from a PNG's header (the IHDR chunk right after the signature), else null. */
export function pngSize(bytes: Uint8Array): { width: number; height: number } | null {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (bytes.byteLength < 24 || !signature.every((byte, index) => bytes[index] === byte)) return null;
  if (String.fromCharCode(...bytes.subarray(12, 16)) !== "IHDR") return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

function withinBudget<T>(work: Promise<T>, ms: number): Promise<T | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), ms);
  });
  return Promise.race([work.catch(() => null), late]).finally(() => clearTimeout(timer));
}

function loadImage(bytes: Uint8Array | string, type?: string): Promise<HTMLImageElement> {
  const url = URL.createObjectURL(new Blob([typeof bytes === "string" ? bytes : bytes.slice()], type ? { type } : {}));
  const image = new Image();
  return new Promise<HTMLImageElement>((resolve, reject) => {
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("the logo is not an image"));
    image.src = url;
  }).finally(() => URL.revokeObjectURL(url));
}

function drawn(image: HTMLImageElement, width: number, height: number): HTMLCanvasElement | null {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) return null;
  context.drawImage(image, 0, 0, width, height);
  return canvas;
}

const SVG_SIZE = /^\s*(\d+(?:\.\d+)?)(?:px)?\s*$/;

/**
 * The SVG text with its own size set to fit `side`: a vector image is drawn at its own size
 * (filters included) before it is scaled, so a drawing costs what this size holds. Its former
 * size becomes its view box when it has none. Null when the text is no SVG document.
 */
function svgOfSide(bytes: Uint8Array, side: number): string | null {
  const document = new DOMParser().parseFromString(new TextDecoder().decode(bytes), "image/svg+xml");
  const root = document.documentElement;
  if (root.localName !== "svg" || document.getElementsByTagName("parsererror").length) return null;
  const width = Number(SVG_SIZE.exec(root.getAttribute("width") ?? "")?.[1] ?? 0);
  const height = Number(SVG_SIZE.exec(root.getAttribute("height") ?? "")?.[1] ?? 0);
  if (!root.hasAttribute("viewBox") && width > 0 && height > 0) root.setAttribute("viewBox", `0 0 ${width} ${height}`);
  const aspect = width > 0 && height > 0 ? width / height : 1;
  root.setAttribute("width", String(aspect >= 1 ? side : Math.max(1, Math.round(side * aspect))));
  root.setAttribute("height", String(aspect >= 1 ? Math.max(1, Math.round(side / aspect)) : side));
  return new XMLSerializer().serializeToString(document);
}

/**
 * A drawing cannot be stopped once it has started, so a first one at a 16th of the pixels is
 * timed: over its budget, the full drawing (at most about 16 times as long) is not attempted.
 */
const SVG_PROBE_SIDE = MAX_ICON_SIDE / 4;
const SVG_PROBE_BUDGET_MS = 100;

async function drawnSvg(bytes: Uint8Array): Promise<HTMLCanvasElement | null> {
  const probe = svgOfSide(bytes, SVG_PROBE_SIDE);
  const full = svgOfSide(bytes, MAX_ICON_SIDE);
  if (!probe || !full) return null;
  const small = await loadImage(probe, "image/svg+xml");
  const start = performance.now();
  drawn(small, small.naturalWidth || SVG_PROBE_SIDE, small.naturalHeight || SVG_PROBE_SIDE);
  if (performance.now() - start > SVG_PROBE_BUDGET_MS) return null;
  const image = await loadImage(full, "image/svg+xml");
  return drawn(image, image.naturalWidth || MAX_ICON_SIDE, image.naturalHeight || MAX_ICON_SIDE);
}

async function drawnRaster(bytes: Uint8Array): Promise<HTMLCanvasElement | null> {
  const image = await loadImage(bytes);
  const { naturalWidth: width, naturalHeight: height } = image;
  if (!width || !height || width > MAX_DRAWN_SIDE || height > MAX_DRAWN_SIDE) return null;
  const scale = Math.min(1, MAX_ICON_SIDE / Math.max(width, height));
  return drawn(image, Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale)));
}

/** Draws the logo into a PNG of at most MAX_ICON_SIDE a side; null when it cannot be drawn. */
async function drawIcon(bytes: Uint8Array): Promise<Uint8Array | null> {
  const canvas = await (looksLikeSvg(bytes) ? drawnSvg(bytes) : drawnRaster(bytes));
  const png = canvas && (await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png")));
  return png ? new Uint8Array(await png.arrayBuffer()) : null;
}

/**
 * The logo as the shell takes it: a small PNG as fetched, any other image drawn into a small
 * PNG; null when it is too large to decode or cannot be drawn within the budget.
 */
export async function iconPng(bytes: Uint8Array): Promise<Uint8Array | null> {
  const size = pngSize(bytes);
  if (size && size.width <= MAX_ICON_SIDE && size.height <= MAX_ICON_SIDE) return bytes;
  if (size && (size.width > MAX_DRAWN_SIDE || size.height > MAX_DRAWN_SIDE)) return null;
  return withinBudget(drawIcon(bytes), LOGO_DRAW_BUDGET_MS);
}

/** Reads a reply's body, giving up as soon as it grows past `limit` bytes. */
async function readBody(response: Response, limit: number): Promise<Uint8Array | null> {
  if (!response.body) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    return bytes.byteLength > limit ? null : bytes;
  }
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > limit) {
      void reader.cancel();
      return null;
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(size);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return bytes;
}

/** The logo's bytes as fetched, or null when it failed, is too large or is not an image. */
async function fetchLogoBytes(logoUrl: string, signal?: AbortSignal): Promise<Uint8Array | null> {
  const response = await fetch(logoUrl, { signal });
  if (!response.ok) return null;
  const declared = Number(response.headers.get("content-length"));
  if (Number.isFinite(declared) && declared > MAX_LOGO_BYTES) return null;
  const bytes = await readBody(response, MAX_LOGO_BYTES);
  if (!bytes || bytes.byteLength === 0) return null;
  return looksLikeImage(bytes) ? bytes : null;
}

/** Fetching a logo for the pages' own images gives up after this long; the default logo stays. */
export const LOGO_FETCH_BUDGET_MS = 10000;

function dataUrlOf(png: Uint8Array): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as string);
    reader.onerror = () => reject(reader.error ?? new Error("the logo could not be read"));
    reader.readAsDataURL(new Blob([png.slice()], { type: "image/png" }));
  });
}

/** The logo as a data URL of its icon-sized PNG; null when it is too large, no image or cannot be drawn. */
async function vetLogo(logoUrl: string): Promise<string | null> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), LOGO_FETCH_BUDGET_MS);
  let bytes: Uint8Array | null;
  try {
    bytes = await fetchLogoBytes(logoUrl, abort.signal);
  } finally {
    clearTimeout(timer);
  }
  const png = bytes && (await iconPng(bytes));
  return png && dataUrlOf(png);
}

interface VettedLogo {
  promise: Promise<string | null>;
  /** Set once vetting has settled: the data URL, or null for the default logo. */
  shown?: string | null;
}

/** The operator's and the merchant's logo at most: every place that shows one shares its entry. */
const MAX_VETTED_LOGOS = 2;
const vettedLogos = new Map<string, VettedLogo>();

/**
 * The logo as the pages show it (header, sign-in, about dialog, page icon): never the fetched
 * image itself, which may be too large to decode or too costly to draw, but the small PNG drawn
 * from it. Vetted once per URL; a fetch that failed or timed out is tried again next time.
 */
export function vettedLogo(logoUrl: string): Promise<string | null> {
  const known = vettedLogos.get(logoUrl);
  if (known) return known.promise;
  const entry: VettedLogo = { promise: vetLogo(logoUrl) };
  entry.promise.then(
    (shown) => {
      entry.shown = shown;
    },
    () => {
      if (vettedLogos.get(logoUrl) === entry) vettedLogos.delete(logoUrl);
    },
  );
  vettedLogos.set(logoUrl, entry);
  for (const oldest of vettedLogos.keys()) {
    if (vettedLogos.size <= MAX_VETTED_LOGOS) break;
    vettedLogos.delete(oldest);
  }
  return entry.promise;
}

/** The vetted logo when vetting has already settled (null: the default logo), else undefined. */
export function settledVettedLogo(logoUrl: string): string | null | undefined {
  return vettedLogos.get(logoUrl)?.shown;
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
 * Tooltip, then the logo's bytes to the tray and the window. Shell failures are ignored one by
 * one; a run that a newer brand superseded issues nothing more.
 */
export async function brandTrayIcon(brand: OperatorBrand, run?: ShellRun): Promise<void> {
  const live = () => !run?.superseded;
  const tray = await findTrayIcon(TRAY_ICON_ID).catch(() => null);
  if (!tray || !live()) return;
  await ignoreFailure(setTrayTooltip(tray, `${brand.name} Merchant`));
  const logoUrl = logoUrlOf(brand);
  if (!logoUrl || !live()) return;
  const bytes = await fetchLogoBytes(logoUrl, run?.abort.signal).catch((error: unknown) => {
    // Unreachable now is not wrong for good: the next application of this brand tries again.
    if (run && !run.superseded && window.__drovikaShell) runs.delete(window.__drovikaShell);
    throw error;
  });
  if (!bytes || !live()) return;
  const icon = await iconPng(bytes);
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
