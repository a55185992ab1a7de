import { act, render, renderHook, screen } from "@testing-library/react";
import { StrictMode, memo, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  applyDocumentLanguage,
  dateLocale,
  fillPlaceholder,
  formatAmount,
  formatDateTime,
  I18nProvider,
  LANGUAGE_KEY,
  localizedName,
  statusLabel,
  timelineLabel,
  useDesktopI18n,
} from "./i18n";
import { TRANSLATIONS } from "./translations";

const wrapper = ({ children }: { children: ReactNode }) => (
  <StrictMode>
    <I18nProvider>{children}</I18nProvider>
  </StrictMode>
);

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("I18nProvider", () => {
  it.each([
    [null, "fr"],
    ["fr", "fr"],
    ["ar", "ar"],
    ["AR", "fr"],
    ["en", "fr"],
    [" ar", "fr"],
    ['"ar"', "fr"],
  ])("starts with stored %j in %s, writing nothing", (stored, language) => {
    if (stored !== null) localStorage.setItem(LANGUAGE_KEY, stored);
    const { result } = renderHook(() => useDesktopI18n(), { wrapper });
    expect(result.current.language).toBe(language);
    expect(result.current.t).toBe(TRANSLATIONS[language as "fr" | "ar"]);
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe(stored);
  });

  it("toggles back and forth, storing each choice, with one stable toggle", () => {
    const { result } = renderHook(() => useDesktopI18n(), { wrapper });
    const toggle = result.current.toggleLanguage;
    act(() => result.current.toggleLanguage());
    expect(result.current.language).toBe("ar");
    expect(result.current.t.login).toBe("تسجيل الدخول");
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe("ar");
    act(() => result.current.toggleLanguage());
    expect(result.current.language).toBe("fr");
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe("fr");
    expect(result.current.toggleLanguage).toBe(toggle);
  });

  it("two toggles in one event flip twice", () => {
    const { result } = renderHook(() => useDesktopI18n(), { wrapper });
    act(() => {
      result.current.toggleLanguage();
      result.current.toggleLanguage();
    });
    expect(result.current.language).toBe("fr");
    expect(localStorage.getItem(LANGUAGE_KEY)).toBe("fr");
  });

  it("still switches when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const { result } = renderHook(() => useDesktopI18n(), { wrapper });
    act(() => result.current.toggleLanguage());
    expect(result.current.language).toBe("ar");
  });

  it("re-renders readers only on a change of language", () => {
    const renders = vi.fn();
    function Reader() {
      const { t } = useDesktopI18n();
      renders(t.login);
      return <span>{t.login}</span>;
    }
    const Stable = memo(Reader);
    function Parent({ tick }: { tick: number }) {
      return (
        <I18nProvider>
          <span>{tick}</span>
          <Stable />
        </I18nProvider>
      );
    }
    const { rerender } = render(<Parent tick={1} />);
    rerender(<Parent tick={2} />);
    expect(renders).toHaveBeenCalledTimes(1);
    expect(screen.getByText("Connexion")).toBeTruthy();
  });

  it("a window does not follow another window's toggle until it reloads", () => {
    const { result } = renderHook(() => useDesktopI18n(), { wrapper });
    act(() => {
      localStorage.setItem(LANGUAGE_KEY, "ar");
      window.dispatchEvent(new StorageEvent("storage", { key: LANGUAGE_KEY, newValue: "ar", storageArea: localStorage }));
    });
    expect(result.current.language).toBe("fr");
    const reloaded = renderHook(() => useDesktopI18n(), { wrapper });
    expect(reloaded.result.current.language).toBe("ar");
  });

  it("useDesktopI18n outside the provider throws its message", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useDesktopI18n())).toThrow(
      new Error("useDesktopI18n must be used inside I18nProvider"),
    );
  });
});

describe("document language", () => {
  it.each([
    ["ar", "rtl"],
    ["fr", "ltr"],
  ] as const)("%s sets dir %s", (language, dir) => {
    applyDocumentLanguage(language);
    expect(document.documentElement.getAttribute("lang")).toBe(language);
    expect(document.documentElement.getAttribute("dir")).toBe(dir);
  });
});

describe("labels", () => {
  it.each([
    ["delivered", "fr", "Livrée"],
    ["delivered", "ar", "تم التسليم"],
    ["ready_for_pickup", "fr", "Prête pour ramassage"],
    ["delivered", "en", "Livrée"],
    ["on_hold", "fr", ""],
    ["", "ar", ""],
    ["constructor", "fr", ""],
    ["toString", "ar", ""],
  ])("statusLabel(%j, %j) is %j", (status, language, label) => {
    expect(statusLabel(status, language)).toBe(label);
  });

  it.each([
    ["pickedUpAt", "ar", "تم الاستلام"],
    ["pickedUpAt", "fr", "Ramassée"],
    ["pickedUpAt", "de", "Ramassée"],
    ["pickedUpAt", "", "Ramassée"],
    ["failedAt", "ar", "فاشلة"],
    ["refundedAt", "fr", "refundedAt"],
    ["createdAt", "ar", "createdAt"],
    ["__proto__", "fr", "__proto__"],
  ])("timelineLabel(%j, %j) is %j", (key, language, label) => {
    expect(timelineLabel(key, language)).toBe(label);
  });
});

describe("placeholders", () => {
  it.each([
    [TRANSLATIONS.fr.moreTaps, "count", 3, "encore 3 appuis"],
    [TRANSLATIONS.ar.moreTaps, "count", 3, "3 ضغطات إضافية"],
    [TRANSLATIONS.fr.updateAvailable, "version", "0.3.0", "Nouvelle version 0.3.0 disponible."],
    [TRANSLATIONS.ar.updateDownloading, "version", "0.3.0", "جاري تحميل التحديث 0.3.0"],
    ["{count} and {count}", "count", 2, "2 and {count}"],
    ["no placeholder", "count", 2, "no placeholder"],
    ["{count} left", "count", "$& $1 $$", "$& $1 $$ left"],
    ["{version} ready", "version", "<b>1</b>", "<b>1</b> ready"],
  ] as const)("%j with %s = %j", (text, name, value, expected) => {
    expect(fillPlaceholder(text, name, value)).toBe(expected);
  });
});

describe("dates and amounts", () => {
  const when = "2026-03-05T14:07:00.000Z";

  it("writes dates in the language's Tunisian locale", () => {
    expect(dateLocale("fr")).toBe("fr-TN");
    expect(dateLocale("ar")).toBe("ar-TN");
    const options: Intl.DateTimeFormatOptions = { day: "2-digit", month: "2-digit", hour: "2-digit", minute: "2-digit", timeZone: "UTC" };
    expect(formatDateTime(when, "fr", options)).toBe(new Date(when).toLocaleString("fr-TN", options));
    expect(formatDateTime(when, "ar", options)).toBe(new Date(when).toLocaleString("ar-TN", options));
    expect(formatDateTime(when, "fr", options)).toContain("05/03");
  });

  it.each<[string, Intl.DateTimeFormatOptions | undefined]>([
    ["no options", undefined],
    ["only a time zone", { timeZone: "UTC" }],
    ["only a time", { hour: "2-digit", minute: "2-digit", timeZone: "UTC" }],
    ["a date style", { dateStyle: "long", timeZone: "UTC" }],
  ])("shows what toLocaleString shows, twice in a row, with %s", (_, options) => {
    for (const language of ["fr", "ar"] as const) {
      const expected = new Date(when).toLocaleString(dateLocale(language), options);
      expect(formatDateTime(when, language, options)).toBe(expected);
      expect(formatDateTime(new Date(when), language, options)).toBe(expected);
    }
  });

  it("shows a text that is no date as it came", () => {
    expect(formatDateTime("not a date", "fr")).toBe("not a date");
  });

  it.each([
    [7, "7 TND"],
    [12.5, "12.5 TND"],
    [0, "0 TND"],
  ])("amount %d reads %j whatever the language", (amount, text) => {
    expect(formatAmount(amount)).toBe(text);
  });

  it.each([
    [{ fr: "Lac 2", ar: "البحيرة 2" }, "ar", "البحيرة 2"],
    [{ fr: "Lac 2", ar: "البحيرة 2" }, "fr", "Lac 2"],
    [{ fr: "Lac 2" }, "ar", ""],
    [undefined, "fr", ""],
  ] as const)("localizedName(%j, %s) is %j", (name, language, text) => {
    expect(localizedName(name, language)).toBe(text);
  });
});
