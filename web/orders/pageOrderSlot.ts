// The pending-order slot as the page uses it: in local storage, for the signed-in user
// and the current back end.
import { isAxiosError } from "axios";
import { installRequestStep, installResponseStep } from "../core/api";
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

// The body each created order went out with, by the reply's record, so that the form can tell
// whether the order on screen or an earlier attempt's stored one was created.
const sentBodies = new WeakMap<object, Record<string, unknown>>();

/** Puts the slot's steps into the API client's pending-order slots; returns their removal. */
export function installPageOrderSlot(): () => void {
  const slot = createPageOrderSlot();
  const steps = slotCleanupSteps((config) => slot.cleanup(config));
  const removeRequest = installRequestStep("pendingOrder", (config) => slot.request(config));
  const removeResponse = installResponseStep("pendingOrder", {
    async reply(response) {
      const passed = await steps.reply(response);
      const sent = sentOrderBody(passed.config);
      if (sent && typeof passed.data === "object" && passed.data !== null) sentBodies.set(passed.data, sent);
      return passed;
    },
    failure: steps.failure,
  });
  return () => {
    removeRequest();
    removeResponse();
  };
}

/**
 * The order body that a creation's outcome (the created order, or the failure) went out with;
 * null when it is not known (a failure before anything was sent).
 */
export function orderBodySent(outcome: unknown): Record<string, unknown> | null {
  if (isAxiosError(outcome)) return sentOrderBody(outcome.config);
  return typeof outcome === "object" && outcome !== null ? (sentBodies.get(outcome) ?? null) : null;
}
