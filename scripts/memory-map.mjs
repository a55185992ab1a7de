// Where a process's memory lies, from /proc/<pid>/smaps: each mapping's PSS by kind, and which
// mappings grew between two readings. Used by the soak to tell the web engine's heaps apart.
import { readFileSync } from "node:fs";

/** The mappings of a process: start address, size, permissions, name and PSS, in kB. */
export function readMappings(pid) {
  const mappings = [];
  let current = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const head = line.match(/^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      current = { start: head[1], sizeKb: (parseInt(head[2], 16) - parseInt(head[1], 16)) / 1024, perms: head[3], name: head[4], pssKb: 0 };
      mappings.push(current);
      continue;
    }
    const pss = line.match(/^Pss:\s+(\d+) kB/);
    if (pss && current) current.pssKb = Number(pss[1]);
  }
  // A thread's malloc arena: 64 MB reserved, its used front readable and writable.
  mappings.forEach((m, i) => {
    const next = mappings[i + 1];
    m.arena = m.name === "" && next?.name === "" && next.perms === "---p" && m.sizeKb + next.sizeKb === 65536;
  });
  return mappings;
}

/** The kind of a mapping, as far as its name, size and permissions tell it. */
export function mappingKind({ name, perms, sizeKb, arena }) {
  if (name === "[heap]") return "malloc heap";
  if (name.startsWith("[stack")) return "stacks";
  if (name.startsWith("/memfd:") || name.startsWith("/dev/shm") || name.startsWith("/SYSV")) return "shared memory";
  if (name.startsWith("/")) return "files";
  if (name !== "") return name;
  if (perms.includes("x")) return "anonymous executable (JIT)";
  if (arena) return "malloc thread arenas";
  if (sizeKb >= 1024 * 1024) return "anonymous, large reservations";
  return "anonymous, other";
}

const mb = (kb) => Math.round(kb / 102.4) / 10;

/** PSS by kind, largest first: "kind N MB, …". */
export function summarize(mappings) {
  const byKind = new Map();
  for (const m of mappings) byKind.set(mappingKind(m), (byKind.get(mappingKind(m)) ?? 0) + m.pssKb);
  return [...byKind].filter(([, kb]) => kb >= 1024).sort((a, b) => b[1] - a[1]).map(([kind, kb]) => `${kind} ${mb(kb)} MB`).join(", ");
}

/** The `count` mappings whose PSS grew most from `before` to `after`. */
export function grownMappings(before, after, count = 8) {
  const earlier = new Map(before.map((m) => [m.start, m.pssKb]));
  return after
    .map((m) => ({ ...m, grownKb: m.pssKb - (earlier.get(m.start) ?? 0) }))
    .sort((a, b) => b.grownKb - a.grownKb)
    .slice(0, count)
    .map((m) => `${m.start} ${m.perms} ${mb(m.sizeKb)} MB mapped ${mappingKind(m)}${m.name ? ` (${m.name})` : ""}: +${mb(m.grownKb)} MB`);
}
