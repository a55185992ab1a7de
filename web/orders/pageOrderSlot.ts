// The pending-order slot as the page uses it: in local storage, for the signed-in user
// and the current back end.
import { isAxiosError } from "axios";
import { creationReplyOf, installRequestStep, installResponseStep, UnconfirmedOrder } from "../core/api";
import { isFields } from "../core/fields";
import { getApiBaseUrl } from "../core/environment";
import { useSessionStore } from "../core/session";
import {
  DEFAULT_GUARDED_PATH,
  createPendingOrderSlot,
  slotCleanupSteps,
  sentOrderBody,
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
  const steps = slotCleanupSteps((config) => slot.cleanup(config));
  const removeRequest = installRequestStep("pendingOrder", (config) => slot.request(config));
  const removeResponse = installResponseStep("pendingOrder", steps);
  return () => {
    removeRequest();
    removeResponse();
  };
}

/**
 * The order body that a creation's outcome (the created order, or the failure) went out with, so
 * that the form can tell whether the order on screen or an earlier attempt's stored one went out;
 * null when it is not known (a failure before anything was sent).
 */
export function orderBodySent(outcome: unknown): Record<string, unknown> | null {
  if (isAxiosError(outcome)) return sentOrderBody(outcome.config);
  if (outcome instanceof UnconfirmedOrder) return sentOrderBody(outcome.response.config);
  return isFields(outcome) ? sentOrderBody(creationReplyOf(outcome)?.config) : null;
}
