// How long a test waits for what the program, its desktop or the stand-in does: a few seconds at
// most on a quiet machine, many times that on a loaded one. Only a hang reaches it.
export const ANSWER_LIMIT_MS = 60_000;
