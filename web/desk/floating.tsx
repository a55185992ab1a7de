import { useCallback, useEffect, useMemo, useState, type PointerEvent as ReactPointerEvent } from "react";
import {
  ArrowDown,
  ArrowLeft,
  ArrowRight,
  ArrowUp,
  LocateFixed,
  Move,
  PanelBottom,
  PanelLeft,
  PanelRight,
  PanelTop,
  RefreshCcw,
  type LucideIcon,
} from "lucide-react";
import {
  currentWindowLabel,
  currentWindowName,
  nudgeFloatingWindow,
  placeFloatingWindow,
  requestFloatingReset,
  startWindowDrag,
  type FloatingPreset,
} from "../core/bridge";
import { isFields } from "../core/fields";
import { useDesktopI18n } from "../core/i18n";
import { IconButton } from "../core/IconButton";
import type { TranslationTable } from "../core/translations";

export const FLOATING_LAYOUT_KEY = "drovika_merchant_desktop_floating_layout_v1";

/** Must equal the shell's nudge step: the page records 28 x step while the shell moves by its own. */
export const NUDGE_STEP_PX = 28;

export interface FloatingPlacement {
  preset: FloatingPreset;
  offsetX: number;
  offsetY: number;
}

/** Placement key -> stored entry; entries are kept as read so other windows' data survives a write. */
export type FloatingLayout = Record<string, unknown>;

type TextKey = keyof TranslationTable;

export interface FloatingPresetRow {
  preset: FloatingPreset;
  icon: LucideIcon;
  labelKey: TextKey;
}

export const FLOATING_PRESETS: readonly FloatingPresetRow[] = [
  { preset: "top", icon: PanelTop, labelKey: "positionTop" },
  { preset: "left", icon: PanelLeft, labelKey: "positionLeft" },
  { preset: "right", icon: PanelRight, labelKey: "positionRight" },
  { preset: "bottom-left", icon: PanelBottom, labelKey: "positionBottomLeft" },
  { preset: "bottom-right", icon: PanelBottom, labelKey: "positionBottomRight" },
  { preset: "center", icon: LocateFixed, labelKey: "positionCenter" },
];

const KNOWN_PRESETS = new Set<string>(FLOATING_PRESETS.map((row) => row.preset));

export const DEFAULT_PLACEMENT: FloatingPlacement = { preset: "left", offsetX: 0, offsetY: 0 };

export function readFloatingLayout(): FloatingLayout {
  const text = localStorage.getItem(FLOATING_LAYOUT_KEY);
  if (text === null) return {};
  try {
    const parsed: unknown = JSON.parse(text);
    return isFields(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export function writeFloatingLayout(layout: FloatingLayout): void {
  localStorage.setItem(FLOATING_LAYOUT_KEY, JSON.stringify(layout));
}

export function placementKey(label: string): string {
  if (label.startsWith("details-")) return "details";
  if (label === "") return currentWindowName;
  return label;
}

function isOffset(value: unknown): value is number | undefined {
  return value === undefined || (typeof value === "number" && Number.isFinite(value));
}

/** A stored entry with a wrong shape counts as the default rather than sending garbage to the shell. */
function toPlacement(entry: unknown): FloatingPlacement {
  if (!isFields(entry)) return { ...DEFAULT_PLACEMENT };
  const { preset, offsetX, offsetY } = entry;
  if (typeof preset !== "string" || !KNOWN_PRESETS.has(preset) || !isOffset(offsetX) || !isOffset(offsetY)) {
    return { ...DEFAULT_PLACEMENT };
  }
  return { preset: preset as FloatingPreset, offsetX: offsetX ?? 0, offsetY: offsetY ?? 0 };
}

export function readPlacement(label: string): FloatingPlacement {
  return toPlacement(readFloatingLayout()[placementKey(label)]);
}

export function storePlacement(label: string, placement: FloatingPlacement): void {
  const layout = readFloatingLayout();
  layout[placementKey(label)] = { ...placement };
  writeFloatingLayout(layout);
}

export interface FloatingPlacementActions {
  applyPreset: (preset: FloatingPreset) => Promise<void>;
  nudge: (dx: number, dy: number) => Promise<void>;
  resetAll: () => Promise<void>;
}

/** Binds the placement actions to one window; every action stores first, then asks the shell. */
export function useFloatingPlacement(label: string, onDone: () => void): FloatingPlacementActions {
  useEffect(() => {
    const placement = readPlacement(label);
    void placeFloatingWindow({ label, ...placement });
  }, [label]);

  const applyPreset = useCallback(
    async (preset: FloatingPreset) => {
      storePlacement(label, { preset, offsetX: 0, offsetY: 0 });
      await placeFloatingWindow({ label, preset, offsetX: 0, offsetY: 0 });
      onDone();
    },
    [label, onDone],
  );

  const nudge = useCallback(
    async (dx: number, dy: number) => {
      const current = readPlacement(label);
      storePlacement(label, {
        preset: current.preset,
        offsetX: current.offsetX + dx * NUDGE_STEP_PX,
        offsetY: current.offsetY + dy * NUDGE_STEP_PX,
      });
      await nudgeFloatingWindow(label, dx, dy);
    },
    [label],
  );

  const resetAll = useCallback(async () => {
    localStorage.removeItem(FLOATING_LAYOUT_KEY);
    await requestFloatingReset();
    onDone();
  }, [onDone]);

  return useMemo(() => ({ applyPreset, nudge, resetAll }), [applyPreset, nudge, resetAll]);
}

export function PresetGrid({ t, applyPreset }: { t: TranslationTable; applyPreset: (preset: FloatingPreset) => void }) {
  return (
    <div className="preset-grid">
      {FLOATING_PRESETS.map(({ preset, icon: Icon, labelKey }) => (
        <IconButton key={preset} label={t[labelKey]} onClick={() => applyPreset(preset)}>
          <Icon size={16} />
        </IconButton>
      ))}
    </div>
  );
}

interface NudgeCell {
  labelKey: TextKey;
  icon: LucideIcon;
  dx: number;
  dy: number;
}

const NUDGE_CELLS: readonly (NudgeCell | "reset" | null)[] = [
  null,
  { labelKey: "nudgeUp", icon: ArrowUp, dx: 0, dy: -1 },
  null,
  { labelKey: "nudgeLeft", icon: ArrowLeft, dx: -1, dy: 0 },
  "reset",
  { labelKey: "nudgeRight", icon: ArrowRight, dx: 1, dy: 0 },
  null,
  { labelKey: "nudgeDown", icon: ArrowDown, dx: 0, dy: 1 },
  null,
];

export function NudgeGrid({
  t,
  nudge,
  resetAll,
}: {
  t: TranslationTable;
  nudge: (dx: number, dy: number) => void;
  resetAll: () => void;
}) {
  return (
    <div className="nudge-grid" role="group" aria-label={t.nudgeWindow}>
      {NUDGE_CELLS.map((cell, index) => {
        if (cell === null) return <span key={index} />;
        if (cell === "reset") {
          return (
            <IconButton key={index} label={t.resetFloatingLayout} onClick={() => resetAll()}>
              <RefreshCcw size={15} />
            </IconButton>
          );
        }
        const { labelKey, icon: Icon, dx, dy } = cell;
        return (
          <IconButton key={index} label={t[labelKey]} onClick={() => nudge(dx, dy)}>
            <Icon size={15} />
          </IconButton>
        );
      })}
    </div>
  );
}

export function FloatingControls({ variant = "panel" }: { variant?: "panel" | "launcher" }) {
  const { t } = useDesktopI18n();
  const [label] = useState(() => currentWindowLabel());
  const [open, setOpen] = useState(false);
  const close = useCallback(() => setOpen(false), []);
  const { applyPreset, nudge, resetAll } = useFloatingPlacement(label, close);
  const className = variant === "launcher" ? "floating-controls launcher-controls" : "floating-controls";

  return (
    // Presses inside the controls must never reach the draggable bar or background around them.
    <div className={className} onPointerDown={(event) => event.stopPropagation()}>
      <button
        type="button"
        className="icon floating-control-trigger"
        title={t.positionWindow}
        aria-label={t.positionWindow}
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
      >
        <Move size={variant === "launcher" ? 17 : 16} />
      </button>
      {open && (
        <div className="floating-control-menu">
          <PresetGrid t={t} applyPreset={(preset) => void applyPreset(preset)} />
          <NudgeGrid t={t} nudge={(dx, dy) => void nudge(dx, dy)} resetAll={() => void resetAll()} />
        </div>
      )}
    </div>
  );
}

/** A press on bare background (or on a button marked "drag-control") moves the window. */
export function dragFromBackground(event: ReactPointerEvent<Element>): void {
  const target = event.target;
  const button = target instanceof Element ? target.closest("button") : null;
  if (button && !button.classList.contains("drag-control")) return;
  event.preventDefault();
  void startWindowDrag();
}
