import { ArrowLeft, Move, Phone, Trash2, X } from "lucide-react";
import { hidePhoneKeypad, sendKeypadPress, type KeypadAction } from "../core/bridge";
import { IconButton } from "../core/IconButton";
import { useDesktopI18n } from "../core/i18n";
import { KEYPAD_DIGITS } from "./keypadDigits";
import { dragFromBackground } from "./floating";

/** The keypad window: the shell forwards each key to the new-delivery panel. It keeps no state. */
export function PhoneKeypadWindow() {
  const { t } = useDesktopI18n();
  const press = (action: KeypadAction) => void sendKeypadPress(action);
  return (
    <main className="phone-keypad">
      <header className="phone-keypad-bar" onPointerDown={dragFromBackground}>
        <IconButton label={t.dragWindow} className="icon drag-control">
          <Move size={17} />
        </IconButton>
        <strong>
          <Phone size={16} /> {t.phoneKeypad}
        </strong>
        <IconButton label={t.close} onClick={() => void hidePhoneKeypad()}>
          <X size={17} />
        </IconButton>
      </header>
      <div className="keypad-grid" dir="ltr">
        {KEYPAD_DIGITS.map((digit) => (
          <button key={digit} type="button" onClick={() => press(digit)}>
            {digit}
          </button>
        ))}
        <IconButton label={t.clearPhone} className="keypad-muted" onClick={() => press("clear")}>
          <Trash2 size={20} />
        </IconButton>
        <button type="button" onClick={() => press("0")}>
          0
        </button>
        <IconButton label={t.backspace} className="keypad-muted" onClick={() => press("backspace")}>
          <ArrowLeft size={22} />
        </IconButton>
      </div>
    </main>
  );
}
