import type { FeaturePieces } from "../core/featurePieces";
import { AboutDialog } from "../desk/AboutDialog";
import { FloatingControls, dragFromBackground } from "../desk/floating";

/** What the feature folders lend to the core's panel frame and sign-in drawer. */
export const PAGE_PIECES: FeaturePieces = {
  PanelControls: FloatingControls,
  onPanelBarPointerDown: dragFromBackground,
  AboutDialog,
};
