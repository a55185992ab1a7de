import { useEffect, useRef, useState } from "react";
import { useDesktopI18n } from "../core/i18n";
import { runUpdateFlow, updateStatusText, type UpdateState } from "./updateFlow";

/** The main window's update banner: one update run per page start, shown while it has news. */
export function UpdateStatusBanner() {
  const { t } = useDesktopI18n();
  const [state, setState] = useState<UpdateState>({ status: "idle" });
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void runUpdateFlow(setState);
  }, []);

  const { message, progress } = updateStatusText(state, t);
  if (message === null) return null;
  return (
    <div className={state.status === "failed" ? "update-status failed" : "update-status"}>
      <span className="mini-spinner" aria-hidden="true" />
      <span>{message}</span>
      {progress !== null && <strong>{progress}%</strong>}
    </div>
  );
}
