// The one test of the pages for a JSON object read from outside (a reply, local storage, a shell
// argument): an object with named members, never null nor a list.
export type Fields = Record<string, unknown>;

export function isFields(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
