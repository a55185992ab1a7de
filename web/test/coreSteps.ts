// The page's start-up steps that the core's own tests need: the API client's steps on the real
// session store, and the session following other windows.
import { installClientSteps } from "../core/api";
import { followSessionOfOtherWindows, useSessionStore } from "../core/session";

export function startCoreSteps(): void {
  installClientSteps(useSessionStore);
  followSessionOfOtherWindows();
}
