// The pending-order slot as the page uses it: in local storage, for the signed-in user
// and the current back end.
import { installRequestStep, installResponseStep } from "../core/api";
import { getApiBaseUrl } from "../core/environment";
import { useSessionStore } from "../core/session";
import {
  DEFAULT_GUARDED_PATH,
  createPendingOrderSlot,
  slotCleanupSteps,
  pendingOrderSlotKey,
  readPendingOrder,
  type PendingOrderSlot,
  type SlotStorage,
} from "./pendingOrder";

const pageStorage: SlotStorage = {
  getItem: (key) => window.localStorage.getItem(key),
  setItem: (key, value) => window.localStorage.setItem(key, value),
  removeItem: (key) => window.localStorage.removeItem(key),
};

const signedInUserId = () => useSessionStore.getState().user?.id ?? null;
const slotBase = () => `${getApiBaseUrl()}/api`;

/** The page's slot on POST /orders of the API client. */
export function createPageOrderSlot(): PendingOrderSlot {
  return createPendingOrderSlot(pageStorage, signedInUserId, DEFAULT_GUARDED_PATH, slotBase);
}

/** Puts the slot's steps into the API client's pending-order slots; returns their removal. */
export function installPageOrderSlot(): () => void {
  const slot = createPageOrderSlot();
  const removeRequest = installRequestStep("pendingOrder", (config) => slot.request(config));
  const removeResponse = installResponseStep("pendingOrder", slotCleanupSteps((config) => slot.cleanup(config)));
  return () => {
    removeRequest();
    removeResponse();
  };
}

/** The body that the next order creation will send, when an earlier attempt still waits. */
export function waitingOrderBody(): Record<string, unknown> | null {
  const userId = signedInUserId();
  if (!userId) return null;
  try {
    return readPendingOrder(window.localStorage.getItem(pendingOrderSlotKey(slotBase(), userId)))?.body ?? null;
  } catch {
    return null;
  }
}
