// A stand-in for "core/realtime" in page tests: subscriptions are kept here and `emitRealtime`
// delivers an event to them, as the page's socket would.
type Handler = (payload: unknown) => void;

const handlers = new Map<string, Set<Handler>>();

export function subscribeRealtime(event: string, handler: Handler): () => void {
  const set = handlers.get(event) ?? new Set<Handler>();
  handlers.set(event, set);
  set.add(handler);
  return () => set.delete(handler);
}

export function emitRealtime(event: string, payload: unknown): void {
  for (const handler of [...(handlers.get(event) ?? [])]) handler(payload);
}

export function subscriberCount(event: string): number {
  return handlers.get(event)?.size ?? 0;
}

export function clearRealtime(): void {
  handlers.clear();
}
