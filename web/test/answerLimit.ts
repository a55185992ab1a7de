/**
 * How long a test waits for what the code under test does: milliseconds on a quiet machine, many
 * times that on a loaded one. Only a hang reaches it.
 */
export const ANSWER_LIMIT = { timeout: 30_000 } as const;
