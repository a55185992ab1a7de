// Room in the origin's local storage for what must be kept. Some keys only merge repeats or wait
// to be sent (the notification throttles, the error queue): their owners mark them disposable,
// and they may go when a write that matters (the session) finds the storage full.
const disposablePrefixes = new Set<string>();

/** Keys that begin with one of `prefixes` may be removed to make room; the page's start-up marks them. */
export function markDisposable(...prefixes: string[]): void {
  for (const prefix of prefixes) disposablePrefixes.add(prefix);
}

/** The keys of `storage` that begin with one of `prefixes`. */
export function keysWithPrefix(storage: Storage, prefixes: readonly string[]): string[] {
  const keys: string[] = [];
  for (let index = 0; index < storage.length; index += 1) {
    const key = storage.key(index);
    if (key !== null && prefixes.some((prefix) => key.startsWith(prefix))) keys.push(key);
  }
  return keys;
}

/** Removes every key marked disposable, of every environment. */
export function freeDisposableStorage(storage: Storage = window.localStorage): void {
  for (const key of keysWithPrefix(storage, [...disposablePrefixes])) storage.removeItem(key);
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
