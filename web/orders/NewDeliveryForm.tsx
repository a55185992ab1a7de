import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { CircleArrowDown, CircleArrowUp, Send } from "lucide-react";
import { describeError, orderBody, postOrder, UnconfirmedOrder, type Area, type FeeEstimate, type SubArea } from "../core/api";
import { hideCurrentWindow, hidePhoneKeypad, openWindow, type KeypadAction } from "../core/bridge";
import type { Order, OrderType } from "../core/contract";
import { useDesktopI18n } from "../core/i18n";
import { PanelFrame } from "../core/PanelFrame";
import { writeSelectedOrder } from "../core/sharedValues";
import type { TranslationTable } from "../core/translations";
import { ChipGrid, Loading, LtrValue, SectionTitle } from "../core/ui";
import { InlinePhoneKeypad } from "./InlinePhoneKeypad";
import {
  activeSubAreas,
  applyKeypadAction,
  earlierOrderNotice,
  feeLineOf,
  isIncompleteEstimate,
  localizedName,
  newDeliveryDraft,
  newDeliveryModel,
  useFeeEstimate,
  useMerchantData,
  useSectionScroll,
  useShellKeypadEvents,
  type EarlierOrderNotice,
  type SectionId,
  type Selection,
} from "./newDeliveryState";
import { orderBodySent } from "./pageOrderSlot";
import { digitsOnly } from "./tracking";

/** The `create` window's page, or with `web` the browser layout's create tab. */
export function NewDeliveryForm({ web = false, onCreated }: { web?: boolean; onCreated?: () => void }) {
  const { t } = useDesktopI18n();
  const content = <NewDeliveryContent web={web} onCreated={onCreated} />;
  if (!web) return <PanelFrame title={t.newDelivery}>{content}</PanelFrame>;
  return (
    <section className="web-panel">
      <div className="section-head">
        <h2>{t.newDelivery}</h2>
      </div>
      {content}
    </section>
  );
}

function NewDeliveryContent({ web, onCreated }: { web: boolean; onCreated?: () => void }) {
  const { t, language } = useDesktopI18n();
  const merchant = useMerchantData();
  const [selection, setSelection] = useState<Selection>({ orderType: "outbound", selectedArea: "", selectedSubArea: "" });
  const [thirdPartyPhone, setThirdPartyPhone] = useState("");
  const [phoneKeypadOpen, setPhoneKeypadOpen] = useState(false);
  const [preparationMinutes, setPreparationMinutes] = useState<number | null>(null);
  const [saving, setSaving] = useState(false);
  const [submitError, setSubmitError] = useState("");
  const [notice, setNotice] = useState<EarlierOrderNotice | null>(null);
  const submitting = useRef(false);
  const messages = useRef<HTMLDivElement>(null);
  const keypad = useRef<HTMLDivElement>(null);
  const { register, scrollToSection } = useSectionScroll();

  const model = newDeliveryModel(merchant.areas, selection, thirdPartyPhone);
  const { estimate, driversAvailable } = useFeeEstimate(selection, model.needsSubArea);
  const error = submitError || (merchant.loadFailed ? t.failedToLoadMerchantData : "");

  useEffect(() => {
    if (isIncompleteEstimate(estimate)) console.warn("fee estimate without usable numbers", estimate);
  }, [estimate]);

  // The outcome of a press is shown where the merchant pressed: the form comes back from its
  // loading view scrolled to the top, with the messages below the keypad. Scrolled before the
  // first frame that holds them, so that no frame shows them out of view.
  useLayoutEffect(() => {
    if (!saving && (submitError || notice)) messages.current?.scrollIntoView({ block: "center" });
  }, [saving, submitError, notice]);

  // Opened by the merchant (not drawn again after the loading view), the keypad comes whole into view.
  useEffect(() => {
    if (phoneKeypadOpen && keypad.current) revealAboveFooter(keypad.current);
  }, [phoneKeypadOpen]);

  // A new direction or area starts the rest of the order afresh.
  const startOver = (next: Selection) => {
    setSelection(next);
    setThirdPartyPhone("");
    setPhoneKeypadOpen(false);
  };

  const actions = {
    chooseOrderType(orderType: OrderType) {
      if (orderType !== selection.orderType) startOver({ orderType, selectedArea: "", selectedSubArea: "" });
      scrollToSection("area");
    },
    chooseArea(area: Area) {
      if (area._id !== selection.selectedArea) startOver({ ...selection, selectedArea: area._id, selectedSubArea: "" });
      scrollToSection(activeSubAreas(area).length > 0 ? "subArea" : "preparation");
    },
    chooseSubArea(subArea: SubArea) {
      setSelection({ ...selection, selectedSubArea: subArea._id });
      scrollToSection("preparation");
    },
    choosePreparation(minutes: number | null) {
      setPreparationMinutes(minutes);
      if (selection.selectedArea) scrollToSection("thirdParty");
    },
    setPhone(text: string) {
      setThirdPartyPhone(digitsOnly(text));
      setPhoneKeypadOpen(true);
    },
    pressPhoneKeypad(action: KeypadAction | string) {
      setThirdPartyPhone((phone) => applyKeypadAction(phone, action));
    },
  };

  useShellKeypadEvents(actions.pressPhoneKeypad);

  // While an earlier attempt waits in the pending-order slot, its stored body goes out in place
  // of the form's (same key: a lost reply is repeated, never doubled). The merchant is then told
  // which order went out, and the form stays for the order on screen.
  const submit = async () => {
    if (!model.canSubmit || submitting.current) return;
    submitting.current = true;
    setSaving(true);
    setSubmitError("");
    setNotice(null);
    const draft = newDeliveryDraft(selection, preparationMinutes, estimate, thirdPartyPhone);
    const onScreen = orderBody(draft);
    try {
      let created: Order;
      try {
        created = await postOrder(draft);
      } catch (failure) {
        // Answered without the order: the slot keeps it, and the next press settles it.
        setSubmitError(failure instanceof UnconfirmedOrder ? t.orderNotConfirmed : describeError(failure, t.failedToCreateOrder));
        setNotice(earlierOrderNotice(orderBodySent(failure), onScreen, null));
        return;
      }
      await afterOrderCreated(created, earlierOrderNotice(orderBodySent(created), onScreen, created));
    } finally {
      submitting.current = false;
      setSaving(false);
    }
  };

  // The order exists from here on: a failing local step is logged, never shown as a failure.
  const afterOrderCreated = async (created: Order, earlier: EarlierOrderNotice | null) => {
    try {
      writeSelectedOrder(created);
    } catch (failure) {
      console.error("selecting the new order failed", failure);
    }
    if (earlier) {
      // The order on screen does not exist yet: the form stays as typed, and says so.
      setNotice(earlier);
      return;
    }
    setThirdPartyPhone("");
    setPhoneKeypadOpen(false);
    if (web) {
      onCreated?.();
      return;
    }
    await hidePhoneKeypad();
    await hideCurrentWindow().catch((failure: unknown) => console.error("hiding the window failed", failure));
    await openWindow("active");
  };

  if (merchant.loading || saving) return <Loading />;

  return (
    <div className="create-flow">
      {driversAvailable === false && <div className="warning">{t.noDriversWarning}</div>}
      <OrderTypeSwitch orderType={selection.orderType} onChoose={actions.chooseOrderType} t={t} />
      <FormSection id="area" register={register} title={selection.orderType === "inbound" ? t.pickupArea : t.dropOffArea}>
        <ChipGrid>
          {merchant.areas.map((area) => (
            <Chip key={area._id} selected={area._id === selection.selectedArea} onClick={() => actions.chooseArea(area)}>
              {localizedName(area.name, language)}
            </Chip>
          ))}
        </ChipGrid>
      </FormSection>
      {selection.selectedArea && model.needsSubArea && (
        <FormSection id="subArea" register={register} title={t.subArea}>
          <ChipGrid>
            {model.subAreas.map((subArea) => (
              <Chip
                key={subArea._id}
                selected={subArea._id === selection.selectedSubArea}
                onClick={() => actions.chooseSubArea(subArea)}
              >
                {localizedName(subArea.name, language)}
              </Chip>
            ))}
          </ChipGrid>
        </FormSection>
      )}
      <FormSection id="preparation" register={register} title={t.preparationTime}>
        <ChipGrid>
          <Chip selected={preparationMinutes === null} onClick={() => actions.choosePreparation(null)}>
            {t.unknown}
          </Chip>
          {merchant.preparationOptions.map((minutes, index) => (
            <Chip key={`${minutes}-${index}`} selected={preparationMinutes === minutes} onClick={() => actions.choosePreparation(minutes)}>
              <LtrValue>{`${minutes} min`}</LtrValue>
            </Chip>
          ))}
        </ChipGrid>
      </FormSection>
      {selection.selectedArea && (
        <FormSection id="thirdParty" register={register} title={selection.orderType === "inbound" ? t.sender : t.receiver}>
          <div className="field-grid">
            <input
              className="wide phone-input"
              type="tel"
              inputMode="numeric"
              pattern="[0-9]*"
              dir="ltr"
              placeholder={t.thirdPartyPhone}
              value={thirdPartyPhone}
              onChange={(event) => actions.setPhone(event.target.value)}
              onFocus={() => setPhoneKeypadOpen(true)}
            />
          </div>
          {phoneKeypadOpen && (
            <InlinePhoneKeypad ref={keypad} onPress={actions.pressPhoneKeypad} onClose={() => setPhoneKeypadOpen(false)} />
          )}
        </FormSection>
      )}
      {notice && (
        <div className="notice" role="status" ref={messages}>
          <EarlierOrderText notice={notice} t={t} />
        </div>
      )}
      {error && (
        <div className="error" role="alert" ref={notice ? undefined : messages}>
          {error}
        </div>
      )}
      <footer className="sticky-actions" ref={register("submit")}>
        <FeeLine estimate={estimate} t={t} />
        <button type="button" className="primary" disabled={!model.canSubmit || saving} onClick={() => void submit()}>
          <Send size={18} /> {saving ? t.creating : t.create}
        </button>
      </footer>
    </div>
  );
}

// Room left between the keypad's last row and the sticky footer.
const FOOTER_CLEARANCE_PX = 12;

/** Scrolls the keypad into view above the form's sticky footer, which would cover its last rows. */
function revealAboveFooter(keypad: HTMLElement): void {
  const footer = keypad.closest(".create-flow")?.querySelector(":scope > .sticky-actions");
  const covered = footer ? footer.getBoundingClientRect().height : 0;
  keypad.style.scrollMarginBlockEnd = `${covered + FOOTER_CLEARANCE_PX}px`;
  keypad.scrollIntoView({ block: "nearest", behavior: "smooth" });
}

function FormSection({
  id,
  title,
  register,
  children,
}: {
  id: SectionId;
  title: string;
  register: (id: SectionId) => (element: HTMLElement | null) => void;
  children: ReactNode;
}) {
  return (
    <section data-section={id} ref={register(id)}>
      <SectionTitle>{title}</SectionTitle>
      {children}
    </section>
  );
}

function Chip({ selected, onClick, children }: { selected: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button type="button" className={selected ? "selected" : undefined} onClick={onClick}>
      {children}
    </button>
  );
}

function OrderTypeSwitch({
  orderType,
  onChoose,
  t,
}: {
  orderType: OrderType;
  onChoose: (orderType: OrderType) => void;
  t: TranslationTable;
}) {
  const inbound = orderType === "inbound";
  return (
    <div className="segmented">
      <button type="button" className={inbound ? undefined : "active"} onClick={() => onChoose("outbound")}>
        <CircleArrowUp size={18} /> {t.sendDelivery}
      </button>
      <button type="button" className={inbound ? "active" : undefined} onClick={() => onChoose("inbound")}>
        <CircleArrowDown size={18} /> {t.receiveDelivery}
      </button>
    </div>
  );
}

const ORDER_PLACEHOLDER = "{order}";

// The reference and phone read left to right as one piece in both languages.
function EarlierOrderText({ notice, t }: { notice: EarlierOrderNotice; t: TranslationTable }) {
  const text = notice.created ? t.earlierOrderCreated : t.earlierOrderNotCreated;
  const [before, after = ""] = text.split(ORDER_PLACEHOLDER);
  return (
    <>
      <strong>
        {before}
        <bdi dir="ltr">{notice.order}</bdi>
        {after}
      </strong>
      {notice.created && <span>{t.orderOnScreenNotCreated}</span>}
    </>
  );
}

function FeeLine({ estimate, t }: { estimate: FeeEstimate | null; t: TranslationTable }) {
  const line = feeLineOf(estimate);
  return (
    <div className="fee">
      {line ? (
        <>
          <strong>
            <LtrValue>{line.fee}</LtrValue>
          </strong>
          {line.distance && (
            <span>
              <LtrValue>{line.distance}</LtrValue>
            </span>
          )}
        </>
      ) : (
        // An estimate without a usable fee shows no line; only no estimate asks for the destination.
        !estimate && <span>{t.selectDestination}</span>
      )}
    </div>
  );
}
