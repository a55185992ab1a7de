import type { Ref } from "react";
import { Phone, X } from "lucide-react";
import type { KeypadAction } from "../core/bridge";
import { IconButton } from "../core/IconButton";
import { useDesktopI18n } from "../core/i18n";
import { KeypadKeys } from "../core/KeypadKeys";

/** The keypad under the phone field; closing it only hides it. */
export function InlinePhoneKeypad({
  onPress,
  onClose,
  ref,
}: {
  onPress: (action: KeypadAction) => void;
  onClose: () => void;
  ref?: Ref<HTMLDivElement>;
}) {
  const { t } = useDesktopI18n();
  return (
    <div className="inline-phone-keypad" ref={ref}>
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
