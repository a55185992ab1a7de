import type { KeypadAction } from "../core/bridge";

export const KEYPAD_DIGITS: readonly KeypadAction[] = ["1", "2", "3", "4", "5", "6", "7", "8", "9"];
