// Pieces that feature folders lend to core components: the placement controls and the drag of a
// panel's bar, the about dialog of the sign-in drawer. The page's composition provides them, so
// core imports no feature; without a provider the frame has no controls and the drawer no dialog.
import { createContext, useContext, type ComponentType, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";

export interface FeaturePieces {
  PanelControls: ComponentType | null;
  onPanelBarPointerDown: (event: ReactPointerEvent<Element>) => void;
  AboutDialog: ComponentType<{ onClose: () => void }> | null;
}

const NO_PIECES: FeaturePieces = { PanelControls: null, onPanelBarPointerDown: () => {}, AboutDialog: null };

const FeaturePiecesContext = createContext<FeaturePieces>(NO_PIECES);

export function FeaturePiecesProvider({ pieces, children }: { pieces: FeaturePieces; children: ReactNode }) {
  return <FeaturePiecesContext.Provider value={pieces}>{children}</FeaturePiecesContext.Provider>;
}

export function useFeaturePieces(): FeaturePieces {
  return useContext(FeaturePiecesContext);
}
