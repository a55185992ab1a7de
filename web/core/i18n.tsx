// The window's language: French by default, Arabic written right to left.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import type { LocalizedName } from "./contract";
import { STATUS_LABELS, TIMELINE_LABELS, TRANSLATIONS, type TranslationTable } from "./translations";

export type Language = "fr" | "ar";

export const LANGUAGE_KEY = "drovika_merchant_desktop_language";

export interface DesktopI18n {
  language: Language;
  /** The current language's table itself. */
  t: TranslationTable;
  toggleLanguage: () => void;
}

/** Only the stored text "ar" selects Arabic. */
export function readStoredLanguage(): Language {
  try {
    return window.localStorage.getItem(LANGUAGE_KEY) === "ar" ? "ar" : "fr";
  } catch {
    return "fr";
  }
}

export const I18nContext = createContext<DesktopI18n | null>(null);

export function I18nProvider({ children }: { children?: ReactNode }) {
  const [language, setLanguage] = useState<Language>(readStoredLanguage);
  const current = useRef(language);

  // One identity for the provider's life, so readers re-render only on a change of language.
  const toggleLanguage = useCallback(() => {
    const next: Language = current.current === "fr" ? "ar" : "fr";
    current.current = next;
    try {
      window.localStorage.setItem(LANGUAGE_KEY, next);
    } catch {
      // Storage refused: this window still switches; the next start reads what was stored before.
    }
    setLanguage(next);
  }, []);

  const value = useMemo<DesktopI18n>(
    () => ({ language, t: TRANSLATIONS[language], toggleLanguage }),
    [language, toggleLanguage],
  );
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useDesktopI18n(): DesktopI18n {
  const i18n = useContext(I18nContext);
  if (!i18n) throw new Error("useDesktopI18n must be used inside I18nProvider");
  return i18n;
}

/** Sets the document's language and writing direction; the style sheet mirrors on `dir`. */
export function applyDocumentLanguage(language: Language, root: HTMLElement = document.documentElement): void {
  root.setAttribute("lang", language);
  root.setAttribute("dir", language === "ar" ? "rtl" : "ltr");
}

function labelIn(tables: { fr: Readonly<Record<string, string>>; ar: Readonly<Record<string, string>> }, language: string) {
  return language === "ar" ? tables.ar : tables.fr;
}

/** The status's label, or "" for a status the table does not hold. */
export function statusLabel(status: string, language: Language | string): string {
  const table = labelIn(STATUS_LABELS, language);
  return Object.hasOwn(table, status) ? table[status]! : "";
}

/** The time stamp's label; a key the table does not hold comes back unchanged. */
export function timelineLabel(key: string, language: Language | string): string {
  const table = labelIn(TIMELINE_LABELS, language);
  return Object.hasOwn(table, key) ? table[key]! : key;
}

/** Replaces the first "{name}" of the text with the value, as plain text. */
export function fillPlaceholder(text: string, name: "count" | "version", value: string | number): string {
  const placeholder = `{${name}}`;
  const at = text.indexOf(placeholder);
  return at < 0 ? text : text.slice(0, at) + String(value) + text.slice(at + placeholder.length);
}

// Unicode's left-to-right isolate and its closing mark: plain text has no markup to isolate with.
const LTR_ISOLATE = "\u2066";
const POP_ISOLATE = "\u2069";

/**
 * A value that mixes digits with Latin text (amount, reference, phone) as plain text that keeps
 * its own order inside Arabic text; French text is left as it is.
 */
export function isolateLtr(text: string, language: Language): string {
  return language === "ar" && text !== "" ? `${LTR_ISOLATE}${text}${POP_ISOLATE}` : text;
}

export function dateLocale(language: Language): "ar-TN" | "fr-TN" {
  return language === "ar" ? "ar-TN" : "fr-TN";
}

// What toLocaleString shows when the options name no date or time field.
const DATE_AND_TIME: Intl.DateTimeFormatOptions = {
  year: "numeric",
  month: "numeric",
  day: "numeric",
  hour: "numeric",
  minute: "numeric",
  second: "numeric",
};
const DATE_TIME_FIELDS = ["weekday", "year", "month", "day", "dayPeriod", "hour", "minute", "second", "fractionalSecondDigits", "dateStyle", "timeStyle"];

// The web engine builds a new formatter for every toLocaleString with a locale and keeps its
// native memory long after (tens of kB a call, every card on every refresh): formatters are
// made once per locale and options instead.
const formatters = new Map<string, Intl.DateTimeFormat>();

function formatterFor(locale: string, options: Intl.DateTimeFormatOptions = {}): Intl.DateTimeFormat {
  const key = `${locale}|${JSON.stringify(options)}`;
  let formatter = formatters.get(key);
  if (!formatter) {
    const named = DATE_TIME_FIELDS.some((field) => field in options);
    formatter = new Intl.DateTimeFormat(locale, named ? options : { ...DATE_AND_TIME, ...options });
    formatters.set(key, formatter);
  }
  return formatter;
}

/** A date in the language's locale; a text that is no date is shown as it came. */
export function formatDateTime(
  value: string | number | Date,
  language: Language,
  options?: Intl.DateTimeFormatOptions,
): string {
  const date = value instanceof Date ? value : new Date(value);
  if (Number.isNaN(date.getTime())) return String(value);
  return formatterFor(dateLocale(language), options).format(date);
}

/** Amounts are not localised: the plain number and " TND". */
export function formatAmount(amount: number): string {
  return `${amount} TND`;
}

/** The member of a two-language name for the interface language; "" when it has none. */
export function localizedName(name: Partial<LocalizedName> | null | undefined, language: Language): string {
  const text = name?.[language];
  return typeof text === "string" ? text : "";
}
