import type { PointerEvent as ReactPointerEvent, ReactNode } from "react";
import { Move, X } from "lucide-react";
import { closeCurrentWindow, startWindowResize } from "./bridge";
import { useFeaturePieces } from "./featurePieces";
import { IconButton } from "./IconButton";
import { useDesktopI18n } from "./i18n";

/** The frame that frameless floating windows draw for themselves. */
export function PanelFrame({ title, children }: { title: ReactNode; children: ReactNode }) {
  const { t } = useDesktopI18n();
  const { PanelControls, onPanelBarPointerDown } = useFeaturePieces();

  const startResize = (event: ReactPointerEvent<HTMLButtonElement>) => {
    event.preventDefault();
    void startWindowResize("SouthEast");
  };

  return (
    <main className="panel">
      <header className="panel-bar" onPointerDown={onPanelBarPointerDown}>
        <IconButton label={t.dragWindow} className="icon drag-control panel-drag-button">
          <Move size={18} />
        </IconButton>
        <strong>{title}</strong>
        {PanelControls && <PanelControls />}
        <IconButton label={t.close} onClick={() => void closeCurrentWindow()}>
          <X size={18} />
        </IconButton>
      </header>
      <div className="panel-body">{children}</div>
      <button type="button" className="resize-grip" aria-label="Resize" title="Resize" onPointerDown={startResize} />
    </main>
  );
}
