/** Placeholder for the update banner of the main window: the update check and its status come later. */
export function UpdateStatusBanner() {
  return null;
}
