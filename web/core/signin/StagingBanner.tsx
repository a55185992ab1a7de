import { getEnvironment } from "../environment";
import { useDesktopI18n } from "../i18n";

/** Marks every window while the page talks to the staging back end; fixed for the page's life. */
export function StagingBanner() {
  const { t } = useDesktopI18n();
  if (getEnvironment() !== "staging") return null;
  return <div className="staging-banner">{t.stagingEnvironment}</div>;
}
