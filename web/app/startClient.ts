import { installClientSteps, installResponseStep, onSkippedRecords } from "../core/api";
import { startEnvironment } from "../core/environment";
import { ERROR_QUEUE_PREFIX, errorReporter, errorReportingStep } from "../core/errorReporter";
import { followSessionOfOtherWindows, useSessionStore } from "../core/session";
import { markDisposable } from "../core/storageRelief";
import { pruneThrottles, THROTTLE_PREFIXES } from "../orders/alerts";
import { installPageOrderSlot } from "../orders/pageOrderSlot";

/**
 * The client's start-up steps, in order, once per page load: the environment and the first-opened
 * stamp; the keys that may make room in a full storage (the throttles, the error queues); the API
 * client's steps (headers and token, session guard, then the features' slots: the
 * pending-order slot, then error reporting; list records left out of a reply are reported); the
 * session store following other windows. The window name is read when the bridge loads, and the
 * realtime socket starts as none.
 */
export function startClient(): void {
  startEnvironment();
  markDisposable(...THROTTLE_PREFIXES, ERROR_QUEUE_PREFIX);
  // Signed in or not: a page that never notifies again still clears what earlier pages left. A
  // storage the browser refuses to open is no reason for a blank page.
  try {
    pruneThrottles();
  } catch (error) {
    console.error("notification throttles not pruned", error);
  }
  installClientSteps(useSessionStore);
  // Features' API steps go into their slots here; the slots fix where they run.
  installPageOrderSlot();
  installResponseStep("errorReporting", errorReportingStep(errorReporter));
  // Once a kind per page: a record the back end keeps sending broken would be reported at every poll.
  const reported = new Set<string>();
  onSkippedRecords((what, skipped) => {
    if (reported.has(what)) return;
    reported.add(what);
    void errorReporter.capture(`${skipped} ${what} record(s) without an _id text left out of a reply`, { severity: "warning" });
  });
  followSessionOfOtherWindows();
}
