// Hostile replies made from the route's own: a member of any size added to a record, the records
// of a list repeated, or a list grown past what was asked with copies of its records.

const MAX_PAD_LENGTH = 50_000_000;
const MAX_LIST_LENGTH = 100_000;
const MAX_REPEAT = 100;

const isObject = (value) => typeof value === "object" && value !== null && !Array.isArray(value);

function checkCount(value, max, name) {
  if (!(Number.isInteger(value) && value >= 1 && value <= max)) throw new Error(`${name} must be an integer from 1 to ${max}`);
}

/** Validates a reshape script; returns it. Throws a message for a malformed one. */
export function checkReshape(reshape) {
  if (!isObject(reshape)) throw new Error("reshape must be an object");
  const { pad, repeat, grow } = reshape;
  if (pad === undefined && repeat === undefined && grow === undefined) throw new Error("reshape needs pad, repeat or grow");
  if (pad !== undefined) {
    if (!isObject(pad) || typeof pad.member !== "string" || !pad.member) throw new Error("pad needs a member name");
    if (pad.at !== undefined && typeof pad.at !== "string") throw new Error("pad.at must be a dotted path");
    checkCount(pad.length, MAX_PAD_LENGTH, "pad.length");
  }
  if (repeat !== undefined) checkCount(repeat, MAX_REPEAT, "repeat");
  if (grow !== undefined) checkCount(grow, MAX_LIST_LENGTH, "grow");
  return reshape;
}

function recordAt(body, at) {
  let record = body;
  for (const name of at ? at.split(".") : []) record = isObject(record) ? record[name] : undefined;
  return isObject(record) ? record : null;
}

/** Copies of the list's records, each with an `_id` and a reference of its own, up to `length`. */
function grown(list, length) {
  const copies = [];
  for (let index = 0; list.length > 0 && copies.length < length; index += 1) {
    const record = list[index % list.length];
    const round = Math.floor(index / list.length);
    copies.push(round === 0 ? record : { ...record, _id: `${record._id}-copy-${round}`, reference: `${record.reference}-${round}` });
  }
  return copies;
}

/** The route's reply body reshaped (a list is the body's `data`); the route's own body is not changed. */
export function reshapeBody(body, { pad, repeat, grow }) {
  const reply = structuredClone(body);
  if (isObject(reply) && Array.isArray(reply.data)) {
    if (grow !== undefined) reply.data = grown(reply.data, grow);
    if (repeat !== undefined) reply.data = Array.from({ length: repeat }, () => reply.data).flat();
  }
  if (pad !== undefined) {
    const record = recordAt(reply, pad.at);
    if (record) record[pad.member] = "x".repeat(pad.length);
  }
  return reply;
}
