/**
 * Runs `task` at most once at a time. Calls made while it runs share one further run after
 * it, so a burst of refresh requests costs two requests, and the last one sees every change.
 */
export function coalesced(task: () => Promise<void>): () => Promise<void> {
  let running: Promise<void> | null = null;
  let next: Promise<void> | null = null;
  const start = (): Promise<void> => {
    if (next) return next;
    if (running) {
      const again = () => {
        next = null;
        return start();
      };
      next = running.then(again, again);
      return next;
    }
    const current: Promise<void> = task().finally(() => {
      if (running === current) running = null;
    });
    running = current;
    return current;
  };
  return start;
}
