// Room in the origin's local storage for what must be kept. The notification throttles only merge
// repeats and the error queue is posted when it can be: both may go when a write that matters (the
// session) finds the storage full.
export const NOTIFICATION_THROTTLE_PREFIX = "drovika_notification_";
export const ORDER_ALERT_THROTTLE_PREFIX = "drovika_order_alert_";
export const ERROR_QUEUE_PREFIX = "drovika_errors:";

const DISPOSABLE_PREFIXES = [NOTIFICATION_THROTTLE_PREFIX, ORDER_ALERT_THROTTLE_PREFIX, ERROR_QUEUE_PREFIX];

/** The keys of `storage` that begin with one of `prefixes`. */
export function keysWithPrefix(storage: Storage, prefixes: readonly string[]): string[] {
  const keys: string[] = [];
  for (let index = 0; index < storage.length; index += 1) {
    const key = storage.key(index);
    if (key !== null && prefixes.some((prefix) => key.startsWith(prefix))) keys.push(key);
  }
  return keys;
}

/** Removes the throttles and the error queues of every environment. */
export function freeDisposableStorage(storage: Storage = window.localStorage): void {
  for (const key of keysWithPrefix(storage, DISPOSABLE_PREFIXES)) storage.removeItem(key);
}

function isQuotaError(error: unknown): boolean {
  return error instanceof DOMException && (error.name === "QuotaExceededError" || error.code === 22);
}

/** Stores the value; a full storage is relieved of its disposable keys and asked once more. */
export function setItemMakingRoom(key: string, value: string, storage: Storage = window.localStorage): void {
  try {
    storage.setItem(key, value);
  } catch (error) {
    if (!isQuotaError(error)) throw error;
    freeDisposableStorage(storage);
    storage.setItem(key, value);
  }
}
