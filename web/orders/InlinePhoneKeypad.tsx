import { useEffect, useRef } from "react";
import { Phone, X } from "lucide-react";
import type { KeypadAction } from "../core/bridge";
import { IconButton } from "../core/IconButton";
import { useDesktopI18n } from "../core/i18n";
import { KeypadKeys } from "../core/KeypadKeys";

// Room left between the keypad's last row and the footer.
const FOOTER_CLEARANCE_PX = 12;

/** Opened, the keypad comes whole into view above the form's sticky footer, not under it. */
function revealAboveFooter(keypad: HTMLElement): void {
  const footer = keypad.closest(".create-flow")?.querySelector(":scope > .sticky-actions");
  const covered = footer ? footer.getBoundingClientRect().height : 0;
  keypad.style.scrollMarginBlockEnd = `${covered + FOOTER_CLEARANCE_PX}px`;
  keypad.scrollIntoView({ block: "nearest", behavior: "smooth" });
}

/** The keypad under the phone field; closing it only hides it. */
export function InlinePhoneKeypad({
  onPress,
  onClose,
}: {
  onPress: (action: KeypadAction) => void;
  onClose: () => void;
}) {
  const { t } = useDesktopI18n();
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (box.current) revealAboveFooter(box.current);
  }, []);
  return (
    <div className="inline-phone-keypad" ref={box}>
      <div className="inline-phone-keypad-header">
        <strong>
          <Phone size={15} /> {t.phoneKeypad}
        </strong>
        <IconButton label={t.close} onClick={onClose}>
          <X size={16} />
        </IconButton>
      </div>
      <KeypadKeys className="inline-keypad-grid" onPress={onPress} iconSize={18} />
    </div>
  );
}
