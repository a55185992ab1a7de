import { Move, Phone, X } from "lucide-react";
import { hidePhoneKeypad } from "../core/bridge";
import { IconButton } from "../core/IconButton";
import { useDesktopI18n } from "../core/i18n";
import { dragFromBackground } from "./floating";

/** Placeholder for the phone keypad: its digit grid comes later. */
export function PhoneKeypadWindow() {
  const { t } = useDesktopI18n();
  return (
    <main className="phone-keypad" data-placeholder="phone-keypad">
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
    </main>
  );
}
