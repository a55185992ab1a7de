// The new-delivery form's state, what it derives from it, and the hooks that load the
// merchant's data, follow the fee estimate and hear the shell's keypad.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import {
  fetchAreas,
  fetchFeeEstimate,
  fetchMerchantProfile,
  type Area,
  type FeeEstimate,
  type NewDeliveryDraft,
  type SubArea,
} from "../core/api";
import { isDesktopShell, hidePhoneKeypad, listenShellEvent } from "../core/bridge";
import type { LocalizedName, OrderType } from "../core/contract";
import type { Language } from "../core/i18n";
import { sameOrderOnScreen } from "./pendingOrder";
import { digitsOnly } from "./tracking";

export const DEFAULT_PREPARATION_OPTIONS: readonly number[] = [10, 15, 20];
export const PHONE_KEYPAD_PRESS_EVENT = "phone-keypad-press";
export const SCROLL_DELAY_MS = 80;

export type SectionId = "area" | "subArea" | "preparation" | "thirdParty" | "submit";

/** "clear" empties, "backspace" drops the last character, anything else adds only its digits. */
export function applyKeypadAction(phone: string, action: string): string {
  if (action === "clear") return "";
  if (action === "backspace") return phone.slice(0, -1);
  return digitsOnly(phone + action);
}

export function localizedName(name: LocalizedName | null | undefined, language: Language): string {
  return name?.[language] || name?.fr || "";
}

/** The sub-areas that may be chosen: the active ones, in the back end's order. */
export function activeSubAreas(area: Area | undefined): SubArea[] {
  const list = Array.isArray(area?.subAreas) ? area.subAreas : [];
  return list.filter((subArea) => subArea?.active === true);
}

/** The profile's options when they are a list (of usable minutes), else the defaults. */
export function preparationOptionsOf(value: unknown): number[] {
  if (!Array.isArray(value)) return [...DEFAULT_PREPARATION_OPTIONS];
  return value.filter((minutes): minutes is number => typeof minutes === "number" && Number.isFinite(minutes) && minutes >= 0);
}

export interface Selection {
  orderType: OrderType;
  selectedArea: string;
  selectedSubArea: string;
}

/** An estimate is only ever valid for the selection it was asked for. */
export function selectionKey({ orderType, selectedArea, selectedSubArea }: Selection): string {
  return JSON.stringify([orderType, selectedArea, selectedSubArea]);
}

export interface NewDeliveryModel {
  subAreas: SubArea[];
  needsSubArea: boolean;
  canSubmit: boolean;
}

export function newDeliveryModel(
  areas: readonly Area[],
  { selectedArea, selectedSubArea }: Selection,
  thirdPartyPhone: string,
): NewDeliveryModel {
  const subAreas = activeSubAreas(areas.find((area) => area._id === selectedArea));
  const needsSubArea = subAreas.length > 0;
  const canSubmit =
    selectedArea !== "" && (!needsSubArea || selectedSubArea !== "") && thirdPartyPhone.trim() !== "";
  return { subAreas, needsSubArea, canSubmit };
}

export function newDeliveryDraft(
  selection: Selection,
  preparationMinutes: number | null,
  estimate: FeeEstimate | null,
  thirdPartyPhone: string,
): NewDeliveryDraft {
  const draft: NewDeliveryDraft = {
    orderType: selection.orderType,
    selectedArea: selection.selectedArea,
    thirdParty: { phone: thirdPartyPhone.trim() },
  };
  if (selection.selectedSubArea) draft.selectedSubArea = selection.selectedSubArea;
  if (preparationMinutes) draft.estimatedPreparationMinutes = preparationMinutes;
  if (estimate?.billingQuoteId) draft.billingQuoteId = estimate.billingQuoteId;
  return draft;
}

export interface FeeLine {
  /** The fee followed by " TND". */
  fee: string;
  /** "~", the distance and " km"; null when the estimate gives no usable distance. */
  distance: string | null;
}

function usableNumber(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0;
}

/** The footer's line for an estimate; null when the estimate gives no usable fee. */
export function feeLineOf(estimate: FeeEstimate | null): FeeLine | null {
  if (!estimate || !usableNumber(estimate.fee)) return null;
  return {
    fee: `${estimate.fee} TND`,
    distance: usableNumber(estimate.distanceKm) ? `~${estimate.distanceKm} km` : null,
  };
}

/** An estimate whose numbers cannot be shown as they came. */
export function isIncompleteEstimate(estimate: FeeEstimate | null): boolean {
  return estimate !== null && feeLineOf(estimate)?.distance == null;
}

/**
 * Said when the body that went out was not the form on screen but an earlier attempt's, stored
 * until the back end answered it: which order that was, and whether it was created.
 */
export interface EarlierOrderNotice {
  created: boolean;
  /** Its reference (once created) and phone, joined by " · ". */
  order: string;
}

/** The earlier attempt's order when `sent` is not the order on screen; null when it is. */
export function earlierOrderNotice(
  sent: Record<string, unknown> | null,
  onScreen: Record<string, unknown>,
  created: unknown,
): EarlierOrderNotice | null {
  if (!sent || sameOrderOnScreen(sent, onScreen)) return null;
  const reference = (created as { reference?: unknown } | null)?.reference;
  const phone = (sent.thirdParty as { phone?: unknown } | null | undefined)?.phone;
  const order = [reference, phone].filter((part) => typeof part === "string" && part !== "").join(" · ");
  return { created: created !== null, order };
}

export interface MerchantData {
  areas: Area[];
  preparationOptions: number[];
  loading: boolean;
  loadFailed: boolean;
}

/** Areas and the merchant's preparation options, loaded once per mount. */
export function useMerchantData(): MerchantData {
  const [data, setData] = useState<MerchantData>({
    areas: [],
    preparationOptions: [...DEFAULT_PREPARATION_OPTIONS],
    loading: true,
    loadFailed: false,
  });
  useEffect(() => {
    let current = true;
    Promise.all([fetchAreas(), fetchMerchantProfile()]).then(
      ([areas, profile]) => {
        if (!current) return;
        setData({
          areas: areas.filter((area) => typeof area === "object" && area !== null && typeof area._id === "string"),
          preparationOptions: preparationOptionsOf(profile.preparationTimeOptionsMinutes),
          loading: false,
          loadFailed: false,
        });
      },
      () => {
        if (current) setData((previous) => ({ ...previous, loading: false, loadFailed: true }));
      },
    );
    return () => {
      current = false;
    };
  }, []);
  return data;
}

export interface CurrentEstimate {
  estimate: FeeEstimate | null;
  driversAvailable: boolean | null;
}

/**
 * Asks for the estimate of the current selection once it is complete. A reply is kept with
 * the selection it answers, so a late reply for an earlier choice is never shown nor sent.
 */
export function useFeeEstimate(selection: Selection, needsSubArea: boolean): CurrentEstimate {
  const [answered, setAnswered] = useState<{ key: string; estimate: FeeEstimate } | null>(null);
  const key = selectionKey(selection);
  const complete = selection.selectedArea !== "" && (!needsSubArea || selection.selectedSubArea !== "");
  const { orderType, selectedArea, selectedSubArea } = selection;

  useEffect(() => {
    setAnswered(null);
    if (!complete) return;
    let current = true;
    fetchFeeEstimate(selectedArea, orderType, selectedSubArea || undefined).then(
      (estimate) => {
        if (current) setAnswered({ key, estimate });
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [key, complete, orderType, selectedArea, selectedSubArea]);

  const estimate = answered && answered.key === key && complete ? answered.estimate : null;
  const drivers = estimate?.driversAvailable;
  return { estimate, driversAvailable: typeof drivers === "boolean" ? drivers : null };
}

/** Inside the shell, the keypad window's keys arrive as events; the keypad hides with the form. */
export function useShellKeypadEvents(onAction: (action: string) => void): void {
  const handler = useRef(onAction);
  handler.current = onAction;
  useEffect(() => {
    if (!isDesktopShell()) return;
    let mounted = true;
    let stop: (() => Promise<void>) | null = null;
    void listenShellEvent(PHONE_KEYPAD_PRESS_EVENT, (payload) => {
      if (typeof payload === "string") handler.current(payload);
    }).then((unlisten) => {
      if (mounted) stop = unlisten;
      else void unlisten();
    });
    return () => {
      mounted = false;
      if (stop) void stop();
      void hidePhoneKeypad();
    };
  }, []);
}

/** Registers section elements and scrolls one into view shortly after a choice. */
export function useSectionScroll(): {
  register: (id: SectionId) => (element: HTMLElement | null) => void;
  scrollToSection: (id: SectionId) => void;
} {
  const sections = useRef(new Map<SectionId, HTMLElement>());
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);
  const registrars = useMemo(() => new Map<SectionId, (element: HTMLElement | null) => void>(), []);
  const register = useCallback(
    (id: SectionId) => {
      let registrar = registrars.get(id);
      if (!registrar) {
        registrar = (element) => {
          if (element) sections.current.set(id, element);
          else sections.current.delete(id);
        };
        registrars.set(id, registrar);
      }
      return registrar;
    },
    [registrars],
  );
  const scrollToSection = useCallback((id: SectionId) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      sections.current.get(id)?.scrollIntoView({ behavior: "smooth", block: "start" });
    }, SCROLL_DELAY_MS);
    timers.current.add(timer);
  }, []);
  return { register, scrollToSection };
}
