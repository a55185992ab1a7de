/** Placeholder for the invisible public-order watcher: its polling and alerts come later. */
export function PublicOrderWatcher() {
  return null;
}
