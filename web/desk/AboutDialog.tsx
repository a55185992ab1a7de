import { X } from "lucide-react";
import { aboutTitle, readOperatorBrand } from "../core/branding";
import { IconButton } from "../core/IconButton";
import { useDesktopI18n } from "../core/i18n";

/** Placeholder for the about dialog: it will hold the version, diagnostics and developer options. */
export function AboutDialog({ onClose }: { onClose: () => void }) {
  const { language, t } = useDesktopI18n();
  return (
    <div className="modal-backdrop" onClick={onClose}>
      <section className="about-modal" data-placeholder="about-dialog" onClick={(event) => event.stopPropagation()}>
        <IconButton label={t.close} className="icon close-button" onClick={onClose}>
          <X size={18} />
        </IconButton>
        <h2>{aboutTitle(readOperatorBrand(), language)}</h2>
      </section>
    </div>
  );
}
