import { ArrowLeft, Phone, Trash2, X } from "lucide-react";
import type { KeypadAction } from "../core/bridge";
import { IconButton } from "../core/IconButton";
import { useDesktopI18n } from "../core/i18n";
import { KEYPAD_DIGITS } from "../desk/keypadDigits";

/** The keypad under the phone field; closing it only hides it. */
export function InlinePhoneKeypad({
  onPress,
  onClose,
}: {
  onPress: (action: KeypadAction) => void;
  onClose: () => void;
}) {
  const { t } = useDesktopI18n();
  return (
    <div className="inline-phone-keypad">
      <div className="inline-phone-keypad-header">
        <strong>
          <Phone size={15} /> {t.phoneKeypad}
        </strong>
        <IconButton label={t.close} onClick={onClose}>
          <X size={16} />
        </IconButton>
      </div>
      <div className="inline-keypad-grid" dir="ltr">
        {KEYPAD_DIGITS.map((digit) => (
          <button key={digit} type="button" onClick={() => onPress(digit)}>
            {digit}
          </button>
        ))}
        <IconButton label={t.clearPhone} className="keypad-muted" onClick={() => onPress("clear")}>
          <Trash2 size={18} />
        </IconButton>
        <button type="button" onClick={() => onPress("0")}>
          0
        </button>
        <IconButton label={t.backspace} className="keypad-muted" onClick={() => onPress("backspace")}>
          <ArrowLeft size={20} />
        </IconButton>
      </div>
    </div>
  );
}
