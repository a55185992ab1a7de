// The data a stand-in keeps across its restarts when given a file (scripts/run.sh does): the
// sessions, the orders, and what creating an order relies on (idempotency keys, fee quotes), so
// that the program's stored session signs it in again, as it would with a real back end. The
// file is written whole beside the old one and renamed over it, so that it always holds one
// state or the next. It is read defensively: an unreadable file is set aside and the demo data
// used, and a record that does not fit is left out.
import { mkdir, open, readdir, readFile, rename, rm } from "node:fs/promises";
import { basename, dirname, join } from "node:path";

const KIND = "drovika-stand-in-data";
const VERSION = 1;
// Changes come in bursts (a request, a simulation step): one write for each burst.
const WRITE_DELAY_MS = 100;

function snapshot(backend) {
  return {
    kind: KIND,
    version: VERSION,
    environment: backend.name,
    savedAt: new Date().toISOString(),
    sessions: backend.sessions.list(),
    store: backend.store.keptData(),
    idempotency: backend.idempotency.kept(),
  };
}

const partialOf = (file, pid) => `${file}.${pid}.partial`;

async function writeWhole(file, data) {
  const partial = partialOf(file, process.pid);
  try {
    const handle = await open(partial, "w", 0o600);
    try {
      await handle.writeFile(JSON.stringify(data));
      await handle.sync();
    } finally {
      await handle.close();
    }
    await rename(partial, file);
  } catch (error) {
    await rm(partial, { force: true });
    throw error;
  }
}

const runs = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return error.code === "EPERM";
  }
};

/** Removes what writers that were killed mid-write left; another stand-in's write in progress stays. */
async function removeLeftPartials(file) {
  const [prefix, suffix] = partialOf(basename(file), "|").split("|");
  for (const name of await readdir(dirname(file))) {
    if (!name.startsWith(prefix) || !name.endsWith(suffix)) continue;
    const pid = Number(name.slice(prefix.length, -suffix.length));
    if (Number.isInteger(pid) && pid > 0 && !runs(pid)) await rm(join(dirname(file), name), { force: true });
  }
}

/** The kept data of this environment, or null (no file yet, or one set aside as unreadable). */
async function readKept(file, environment, log) {
  let text;
  try {
    text = await readFile(file, "utf8");
  } catch (error) {
    if (error.code === "ENOENT") return null;
    log(`the kept data ${file} cannot be read (${error.message}); starting from the demo data`);
    return null;
  }
  try {
    const data = JSON.parse(text);
    if (data?.kind !== KIND || data.version !== VERSION || data.environment !== environment) {
      throw new Error(`not the kept data of the ${environment} stand-in`);
    }
    return data;
  } catch (error) {
    const aside = `${file}.unreadable-${Date.now()}`;
    await rename(file, aside).catch(() => {});
    log(`the kept data ${file} is unreadable (${error.message}); set aside as ${aside}, starting from the demo data`);
    return null;
  }
}

function restore(backend, kept) {
  const { orders } = backend.store.restoreKept(kept.store);
  const sessions = backend.sessions.restore(kept.sessions, (id) => backend.store.merchants.has(id));
  backend.idempotency.restore(kept.idempotency, (reply) => backend.store.orders.has(reply.body._id));
  return { orders, sessions };
}

/**
 * Takes back what `file` keeps and keeps the data there from now on. `changed()` is called after
 * every change (a request, an order's move); `close()` writes what is left.
 */
export async function keepData(backend, file, log) {
  await mkdir(dirname(file), { recursive: true });
  await removeLeftPartials(file);
  const kept = await readKept(file, backend.name, log);
  if (kept) {
    const { orders, sessions } = restore(backend, kept);
    log(`kept data taken back from ${file} (tokens: ${sessions}, orders: ${orders})`);
  }

  let timer = null;
  let dirty = false;
  let writing = Promise.resolve();
  const write = () => {
    timer = null;
    writing = writing
      .then(() => {
        if (!dirty) return;
        dirty = false;
        return writeWhole(file, snapshot(backend));
      })
      .catch((error) => log(`could not keep the data in ${file}: ${error.message}`));
    return writing;
  };
  const changed = () => {
    dirty = true;
    if (!timer) timer = setTimeout(write, WRITE_DELAY_MS).unref();
  };
  backend.store.on("status", changed);
  backend.store.on("driver", changed);
  return {
    changed,
    close: () => {
      clearTimeout(timer);
      return write();
    },
  };
}
