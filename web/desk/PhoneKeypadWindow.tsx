import { Move, Phone, X } from "lucide-react";
import { hidePhoneKeypad, sendKeypadPress, type KeypadAction } from "../core/bridge";
import { IconButton } from "../core/IconButton";
import { KeypadKeys } from "../core/KeypadKeys";
import { useDesktopI18n } from "../core/i18n";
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
      <KeypadKeys className="keypad-grid" onPress={press} iconSize={20} />
    </main>
  );
}
