import { ArrowLeft, Trash2 } from "lucide-react";
import type { KeypadAction } from "./bridge";
import { IconButton } from "./IconButton";
import { useDesktopI18n } from "./i18n";

/** The digit keys in their order; 0 stands apart, between clear and backspace. */
export const KEYPAD_DIGITS: readonly KeypadAction[] = ["1", "2", "3", "4", "5", "6", "7", "8", "9"];

/** The twelve phone keys, left to right in both languages. */
export function KeypadKeys({
  className,
  onPress,
  iconSize,
}: {
  className: string;
  onPress: (action: KeypadAction) => void;
  iconSize: number;
}) {
  const { t } = useDesktopI18n();
  return (
    <div className={className} dir="ltr">
      {KEYPAD_DIGITS.map((digit) => (
        <button key={digit} type="button" onClick={() => onPress(digit)}>
          {digit}
        </button>
      ))}
      <IconButton label={t.clearPhone} className="keypad-muted" onClick={() => onPress("clear")}>
        <Trash2 size={iconSize} />
      </IconButton>
      <button type="button" onClick={() => onPress("0")}>
        0
      </button>
      <IconButton label={t.backspace} className="keypad-muted" onClick={() => onPress("backspace")}>
        <ArrowLeft size={iconSize + 2} />
      </IconButton>
    </div>
  );
}
