import { Move, Phone, X } from "lucide-react";
import { hidePhoneKeypad } from "../core/bridge";
import { useDesktopI18n } from "../core/i18n";
import { dragFromBackground } from "./floating";

/** Placeholder for the phone keypad: its digit grid comes later. */
export function PhoneKeypadWindow() {
  const { t } = useDesktopI18n();
  return (
    <main className="phone-keypad" data-placeholder="phone-keypad">
      <header className="phone-keypad-bar" onPointerDown={dragFromBackground}>
        <button type="button" className="icon drag-control" title={t.dragWindow} aria-label={t.dragWindow}>
          <Move size={17} />
        </button>
        <strong>
          <Phone size={16} /> {t.phoneKeypad}
        </strong>
        <button type="button" className="icon" title={t.close} aria-label={t.close} onClick={() => void hidePhoneKeypad()}>
          <X size={17} />
        </button>
      </header>
    </main>
  );
}
