// Self-update in the real shell under Xvfb: a per-user install checks a local HTTPS feed (a test
// authority that only test builds are told to trust), downloads a package signed with the
// minisign tool, checks that its program runs here, swaps its tree and starts again as the new
// version. Each refusal leaves the installed tree byte for byte as it was; a release whose
// program does not come up after the swap, or ends abnormally during its trial, is put back, and
// the old program runs again, also when no restart watches its start.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import path from "node:path";
import { adoptProcess, buildDir, connectShell, descendants, endOf, launchShell, startSession, waitFor } from "../shell/rig.mjs";
import { install, run, treeFingerprint } from "./installed.mjs";
import { closedPort, feed, makeAuthority, makePackage, makeSigningKey, releaseComment, sendSlowly, sign, startPublisher } from "./publisher.mjs";

const LANGUAGE_KEY = "drovika_merchant_desktop_language";
const PACKAGE_PATH = "/downloads/merchant-desktop/drovika-merchant-linux-x86_64.tar.gz";
const FEED_PATH = "/downloads/merchant-desktop/latest.json";
const artifacts = path.resolve(buildDir, "..", "..", "tests/e2e/artifacts");

let session, work, trusted, rogue, ours, theirs, publisher, roguePublisher, installed, nextVersion, next, pkg, original, originalVersion;

before(async () => {
  work = mkdtempSync(path.join(tmpdir(), "drovika-update-"));
  session = await startSession();
  trusted = await makeAuthority(work, "trusted");
  rogue = await makeAuthority(work, "rogue");
  ours = await makeSigningKey(work, "ours");
  theirs = await makeSigningKey(work, "theirs");
  next = { executable: path.join(buildDir, "desktop/next/drovika-merchant"), treeJson: path.join(buildDir, "desktop/next/tree.json") };
  nextVersion = JSON.parse(readFileSync(next.treeJson, "utf8")).version;
  // A 5 MB package: the program and, to make up the size, incompressible bytes.
  const bare = await makePackage(work, { ...next, name: "bare.tar.gz" });
  pkg = await makePackage(work, { ...next, padding: Math.max(0, 5 * 1024 * 1024 - bare.bytes.length) });
  publisher = await startPublisher(trusted);
  roguePublisher = await startPublisher(rogue);
  installed = await install(path.join(session.dirs.home, ".local"));
  original = treeFingerprint(installed.tree);
  originalVersion = JSON.parse(readFileSync(path.join(installed.tree, "tree.json"), "utf8")).version;
});

after(async () => {
  await publisher?.close();
  await roguePublisher?.close();
  await session?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

function launchInstalled(endpoint = publisher.feedUrl, env = {}) {
  return launchShell(session, {
    executable: installed.launcher,
    env: { DROVIKA_TEST_UPDATE_ENDPOINT: endpoint, DROVIKA_TEST_UPDATE_PUBKEY: ours.publicKey, DROVIKA_TEST_UPDATE_CA: trusted.ca, ...env },
  });
}

/** A package of `executable` (as it is, not stripped) for `version`, signed as that release. */
async function releasePackage(name, { executable, version = nextVersion, strip = false, files = {} }) {
  const treeJson = path.join(work, `${name}.tree.json`);
  writeFileSync(treeJson, JSON.stringify({ version }));
  const made = await makePackage(work, { executable, treeJson, strip, files, name: `${name}.tar.gz` });
  return { ...made, version, signature: await sign(made.file, ours, { comment: releaseComment(version) }) };
}

/** Publishes `release` as the feed's latest, served at once. */
function publishRelease(release) {
  publishFeed(feed({ version: release.version, url: publisher.origin + PACKAGE_PATH, signature: release.signature }));
  publishPackage(release.bytes, { pauseMs: 0 });
}

/** The next program with its ELF machine changed to AArch64's: a build for another machine. */
function otherMachinesProgram() {
  const program = path.join(work, "aarch64-drovika-merchant");
  const bytes = readFileSync(next.executable);
  bytes.writeUInt16LE(183, 18); // e_machine: EM_AARCH64
  writeFileSync(program, bytes);
  return program;
}

function scriptProgram(name, text) {
  const program = path.join(work, name);
  writeFileSync(program, text, { mode: 0o755 });
  return program;
}

const publishFeed = (text, server = publisher) => server.routes.set(FEED_PATH, (req, res) => res.writeHead(200, { "content-type": "application/json" }).end(text));
const publishPackage = (bytes, options) => publisher.routes.set(PACKAGE_PATH, (req, res) => sendSlowly(res, bytes, options).then(() => res.end()));
const bannerOf = (shell) => shell.evalIn("main", "const b = document.querySelector('.update-status'); return b ? { text: b.textContent, failed: b.classList.contains('failed') } : null");
const libFolder = () => readdirSync(path.dirname(installed.tree)).sort();

test("each refusal ends in the failed banner (or none for no update) and leaves the installed tree as it was", { timeout: 600_000 }, async () => {
  const signature = await sign(pkg.file, ours, { comment: releaseComment(nextVersion) });
  const lines = signature.split("\n");
  const tampered = Buffer.from(pkg.bytes);
  tampered[tampered.length - 100] ^= 0xff;
  const url = publisher.origin + PACKAGE_PATH;
  const good = { version: nextVersion, url, signature };
  const signedAs = async (comment) => publishFeed(feed({ ...good, signature: await sign(pkg.file, ours, { comment }) }));
  const manyFiles = Object.fromEntries(Array.from({ length: 100000 }, (_, i) => [`many/${i}`, ""]));
  const cases = [
    { name: "signed with another key", arrange: async () => publishFeed(feed({ ...good, signature: await sign(pkg.file, theirs, { comment: releaseComment(nextVersion) }) })), reason: "the package is signed with another key" },
    { name: "signed as another version", arrange: () => signedAs(releaseComment("9.9.9")), reason: `the package is signed as version 9.9.9, not the announced ${nextVersion}` },
    { name: "signed for another platform", arrange: () => signedAs(releaseComment(nextVersion, "linux-aarch64")), reason: "the package is signed for linux-aarch64, not for linux-x86_64" },
    { name: "a trusted comment that names no release", arrange: () => signedAs("drovika-merchant update"), reason: "the signature's trusted comment names no release" },
    {
      name: "another machine's program",
      arrange: async () => publishRelease(await releasePackage("aarch64", { executable: otherMachinesProgram() })),
      reason: "the package's drovika-merchant is a program for another machine (ELF machine 183; this one runs 62)",
      arabic: "program",
    },
    {
      name: "a script that ends at once",
      arrange: async () => publishRelease(await releasePackage("script", { executable: scriptProgram("script", "#!/bin/sh\nexit 1\n") })),
      reason: "the package's drovika-merchant is not a program (no ELF executable)",
    },
    {
      name: "a program that ends at once",
      arrange: async () => publishRelease(await releasePackage("false", { executable: "/bin/false" })),
      reason: "the package's program ended with status 1 in its self-check",
    },
    {
      name: "100,000 empty files",
      arrange: async () => publishRelease(await releasePackage("many", { executable: next.executable, strip: true, files: manyFiles })),
      reason: "the package holds more than 10000 entries",
    },
    {
      name: "a download at 3 bytes a second",
      env: { DROVIKA_TEST_UPDATE_DOWNLOAD_DEADLINE_MS: "4000" },
      arrange: () => {
        publishFeed(feed(good));
        publishPackage(pkg.bytes, { chunk: 3, pauseMs: 1000 });
      },
      reason: /the update to [\d.]+ failed: cannot fetch .*(timed out|Timeout)/,
    },
    { name: "a tampered package", arrange: () => { publishFeed(feed(good)); publishPackage(tampered); }, reason: "the package does not match its signature", arabic: true },
    {
      name: "a tampered trusted comment",
      arrange: () => publishFeed(feed({ ...good, signature: [lines[0], lines[1], "trusted comment: drovika-merchant 9.9.9", lines[3], ""].join("\n") })),
      reason: "the signature's trusted comment is not signed with the update key",
    },
    {
      name: "a truncated download",
      arrange: () => {
        publishFeed(feed(good));
        publisher.routes.set(PACKAGE_PATH, async (req, res) => {
          await sendSlowly(res, pkg.bytes.subarray(0, pkg.bytes.length / 2), { length: pkg.bytes.length, pauseMs: 0 });
          res.destroy();
        });
      },
      reason: `the update to ${nextVersion} failed: cannot fetch`,
    },
    { name: "a malformed feed", arrange: () => publishFeed('{"version": "0.3.0", "platforms": '), reason: "the update feed is not JSON" },
    { name: "an oversized feed", arrange: () => publishFeed(feed({ ...good, notes: "x".repeat(300 * 1024) })), reason: /larger than 262144 bytes|Maximum file size exceeded/ },
    { name: "a package URL over plain HTTP", arrange: () => publishFeed(feed({ ...good, url: url.replace("https:", "http:") })), reason: "the package URL is not an HTTPS URL" },
    {
      name: "a redirect to plain HTTP",
      arrange: () => publisher.routes.set(FEED_PATH, (req, res) => res.writeHead(302, { location: `http://127.0.0.1:${new URL(publisher.origin).port}${FEED_PATH}` }).end()),
      reason: /cannot fetch .*(Protocol|protocol)/,
    },
    { name: "a server certificate the test authority did not sign", endpoint: () => roguePublisher.feedUrl, arrange: () => publishFeed(feed(good), roguePublisher), reason: /certificate/i },
    { name: "a version that is not newer", arrange: () => publishFeed(feed({ ...good, version: "0.2.1" })), reason: "no update: the feed offers 0.2.1 and this is 0.2.1", noUpdate: true },
    { name: "no network", endpoint: async () => `https://127.0.0.1:${await closedPort()}${FEED_PATH}`, arrange: () => {}, reason: /the update check failed: cannot fetch/ },
  ];
  const before = libFolder();
  for (const refusal of cases) {
    publisher.routes.clear();
    publishPackage(pkg.bytes, { pauseMs: 0 });
    await refusal.arrange();
    const started = performance.now();
    const shell = await launchInstalled(refusal.endpoint ? await refusal.endpoint() : publisher.feedUrl, refusal.env);
    try {
      await shell.waitForPage("main");
      const reason = refusal.reason instanceof RegExp ? refusal.reason : new RegExp(refusal.reason.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"));
      await waitFor(() => shell.output(), (output) => reason.test(output), { timeout: 40_000, what: `the updater's reason (${refusal.name})` });
      if (refusal.noUpdate) {
        await waitFor(() => bannerOf(shell), (banner) => banner === null, { what: "the banner to go" });
      } else {
        const banner = await waitFor(() => bannerOf(shell), (b) => b?.failed, { what: `the failed banner (${refusal.name})` });
        assert.equal(banner.text, "Mise à jour impossible pour le moment.", refusal.name);
      }
      console.log(`${refusal.name}: start to refusal shown in ${Math.round(performance.now() - started)} ms`);
      if (refusal.arabic) {
        await shell.evalIn("main", `localStorage.setItem("${LANGUAGE_KEY}", "ar"); setTimeout(() => location.reload(), 0); return true`);
        await waitFor(() => bannerOf(shell), (b) => b?.failed && b.text === "تعذر التحديث حاليا.", { what: "the Arabic failed banner" });
        await session.screenshot(path.join(artifacts, `update-failed-${refusal.arabic === true ? "ar" : `${refusal.arabic}-ar`}.png`));
        await shell.evalIn("main", `localStorage.removeItem("${LANGUAGE_KEY}"); return true`);
      }
    } finally {
      assert.equal(await shell.exit(), 0, refusal.name);
    }
    assert.deepEqual(treeFingerprint(installed.tree), original, `${refusal.name} changed the installed tree`);
    assert.deepEqual(libFolder(), before, `${refusal.name} left files beside the tree`);
  }
});

/** After the old process ends: the restarted one, connected through its own control channel. */
async function restartedShell(old) {
  await waitFor(() => old.process.exited, Boolean, { timeout: 60_000, what: "the old process to end" });
  return nextProgram(() => old.output(), [old.pid], "restarted drovika-merchant");
}

/** The next program to open its control channel in `outputOf()` (started by a restart or a watcher), connected; `known` are the programs before it. */
async function nextProgram(outputOf, known, what) {
  const [, port, pid] = await waitFor(
    () => [...outputOf().matchAll(/drovika-test-control: listening on 127\.0\.0\.1:(\d+) by pid (\d+)/g)].find(([, , p]) => !known.includes(Number(p))),
    Boolean,
    { timeout: 120_000, what },
  );
  known.push(Number(pid));
  return connectShell(session, adoptProcess(session, Number(pid), what, outputOf), Number(port));
}

function runningFrom(executable) {
  return readdirSync("/proc").filter((e) => /^\d+$/.test(e)).map(Number).filter((pid) => {
    try {
      return realpathSync(`/proc/${pid}/exe`) === executable;
    } catch {
      return false;
    }
  });
}

// Records every text the banner shows into local storage, which the restarted page can read.
const RECORD_BANNER = `
  const key = "drovika-test-banner-log";
  const record = () => {
    const b = document.querySelector(".update-status");
    const text = b ? b.textContent : "";
    const log = JSON.parse(localStorage.getItem(key) || "[]");
    if (log[log.length - 1] !== text) { log.push(text); localStorage.setItem(key, JSON.stringify(log)); }
  };
  record();
  new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });
  return true;`;

// Notes when the old page shows the installed banner, which the restart follows at once.
const RESTART_KEY = "drovika-test-restart-at";
const RECORD_RESTART = `
  const note = () => {
    const b = document.querySelector(".update-status");
    if (b && b.textContent.startsWith("Mise à jour installée") && !localStorage.getItem("${RESTART_KEY}")) localStorage.setItem("${RESTART_KEY}", String(Date.now()));
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  return true;`;

test("the banner walks through the update, and the program starts again as the new version from the swapped tree", { timeout: 300_000 }, async () => {
  publisher.routes.clear();
  const signature = await sign(pkg.file, ours, { legacy: true, comment: releaseComment(nextVersion) });
  let releaseFeed;
  const feedReleased = new Promise((resolve) => (releaseFeed = resolve));
  publisher.routes.set(FEED_PATH, async (req, res) => {
    await feedReleased;
    res.writeHead(200, { "content-type": "application/json" }).end(feed({ version: nextVersion, url: publisher.origin + PACKAGE_PATH, signature }));
  });
  let screenshot;
  publisher.routes.set(PACKAGE_PATH, async (req, res) => {
    res.writeHead(200, { "content-type": "application/gzip", "content-length": String(pkg.bytes.length) });
    // A small first piece and a pause, so the page paints the download's start on its own.
    res.write(pkg.bytes.subarray(0, 1024));
    await new Promise((resolve) => setTimeout(resolve, 400));
    for (let offset = 1024; offset < pkg.bytes.length; offset += 128 * 1024) {
      res.write(pkg.bytes.subarray(offset, offset + 128 * 1024));
      if (offset >= pkg.bytes.length / 2 && !screenshot) screenshot = session.screenshot(path.join(artifacts, "update-downloading-fr.png"));
      await new Promise((resolve) => setTimeout(resolve, 60));
    }
    res.end();
  });

  // A trial of 20 s, long enough for the checks below on a loaded machine: the old tree goes
  // once the new program has been up that long.
  const old = await launchInstalled(publisher.feedUrl, { DROVIKA_TEST_TRIAL_MS: "20000" });
  await old.waitForPage("main");
  await old.evalIn("main", `localStorage.removeItem("drovika-test-banner-log"); ${RECORD_BANNER}`);
  await waitFor(() => bannerOf(old), (b) => b?.text === "Recherche de mise à jour...", { what: "the checking banner" });
  await new Promise((resolve) => setTimeout(resolve, 1000)); // the window's first paint
  await session.screenshot(path.join(artifacts, "update-checking-fr.png"));
  releaseFeed();
  const shell = await restartedShell(old);
  try {
    // Up, but on trial: the old tree stays until the trial has passed.
    assert.ok(existsSync(`${installed.tree}.previous`), "the old tree stays during the trial");
    await screenshot;
    await shell.waitForPage("main");
    assert.equal(await shell.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|version')"), nextVersion);
    assert.equal(realpathSync(`/proc/${shell.pid}/exe`), installed.executable);
    assert.deepEqual(treeFingerprint(installed.tree), treeFingerprint(pkg.tree));
    await waitFor(() => !existsSync(`${installed.tree}.previous`), Boolean, { timeout: 60_000, what: "the old tree to go" });
    assert.deepEqual(libFolder(), ["drovika-merchant"]);

    const log = JSON.parse(await shell.evalIn("main", "return localStorage.getItem('drovika-test-banner-log')"));
    const checking = log.indexOf("Recherche de mise à jour...");
    const downloading = log.filter((text) => text.startsWith(`Téléchargement de la mise à jour ${nextVersion}`));
    const percents = downloading.map((text) => Number(text.match(/(\d+)%$/)?.[1]));
    const installing = log.indexOf("Installation de la mise à jour...");
    const installedAt = log.indexOf("Mise à jour installée. Redémarrage...");
    assert.ok(checking >= 0 && checking < log.indexOf(downloading[0]) && log.indexOf(downloading.at(-1)) < installing && installing < installedAt, JSON.stringify(log));
    // Events that arrive within one frame paint once, so not every percentage shows.
    assert.ok(percents.length >= 5, JSON.stringify(log));
    assert.deepEqual(percents, [...percents].sort((a, b) => a - b));
    assert.equal(percents[0], 0);
    assert.ok(percents.every((p) => p <= 100));
    assert.equal(log.some((text) => text === "Mise à jour impossible pour le moment."), false);
  } finally {
    await shell.exit().catch(() => {});
  }
});

/** The test build installed afresh (the last test left the new version), and a feed offering the next one. */
async function freshInstallAndFeed() {
  await reinstall();
  publisher.routes.clear();
  publisher.requests.length = 0;
  const signature = await sign(pkg.file, ours, { comment: releaseComment(nextVersion) });
  publishFeed(feed({ version: nextVersion, url: publisher.origin + PACKAGE_PATH, signature }));
}

test("figure: the page's check to the restarted program's first frame with a local 5 MB package", { timeout: 300_000 }, async () => {
  await freshInstallAndFeed();
  publishPackage(pkg.bytes, { pauseMs: 0 });
  // A short trial, over before the test ends.
  const old = await launchInstalled(publisher.feedUrl, { DROVIKA_TEST_TRIAL_MS: "5000" });
  await old.waitForPage("main");
  await old.evalIn("main", `localStorage.removeItem("${RESTART_KEY}"); ${RECORD_RESTART}`);
  const shell = await restartedShell(old);
  try {
    const frame = await waitFor(() => shell.evalIn("main", "return window.__drovikaFirstFrame ?? null"), (v) => typeof v === "number", { timeout: 30_000, what: "the first frame" });
    const check = publisher.requests.find((r) => r.path === FEED_PATH).at;
    const restart = Number(await shell.evalIn("main", `return localStorage.getItem("${RESTART_KEY}")`));
    console.log(`update: page check to the restarted program's first frame: ${(frame - check).toFixed(0)} ms (package ${(pkg.bytes.length / 1048576).toFixed(1)} MiB)`);
    console.log(`update: restart (the installed banner) to the new program's first frame: ${(frame - restart).toFixed(0)} ms`);
    assert.equal(await shell.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|version')"), nextVersion);
    // Only the main window checks: once for the old program, once for the restarted one.
    await waitFor(() => publisher.requests.filter((r) => r.path === FEED_PATH).length, (n) => n >= 2, { timeout: 60_000, what: "the restarted program's check" });
    await new Promise((resolve) => setTimeout(resolve, 2000));
    assert.equal(publisher.requests.filter((r) => r.path === FEED_PATH).length, 2);
    assert.equal(publisher.requests.filter((r) => r.path === PACKAGE_PATH).length, 1);
  } finally {
    await shell.exit().catch(() => {});
  }
});

test("a page that reloads during the install joins it, and the program still restarts into the new version", { timeout: 300_000 }, async () => {
  await freshInstallAndFeed();
  // Half the package, then nothing until the reloaded page has joined.
  let releaseRest;
  const rest = new Promise((resolve) => (releaseRest = resolve));
  publisher.routes.set(PACKAGE_PATH, async (req, res) => {
    const half = Math.floor(pkg.bytes.length / 2);
    res.writeHead(200, { "content-type": "application/gzip", "content-length": String(pkg.bytes.length) });
    res.write(pkg.bytes.subarray(0, half));
    await rest;
    for (let offset = half; offset < pkg.bytes.length; offset += 256 * 1024) {
      res.write(pkg.bytes.subarray(offset, offset + 256 * 1024));
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    res.end();
  });

  // A short trial, over before the test ends.
  const old = await launchInstalled(publisher.feedUrl, { DROVIKA_TEST_TRIAL_MS: "5000" });
  await old.waitForPage("main");
  await waitFor(() => bannerOf(old), (b) => /(\d+)%$/.test(b?.text ?? "") && Number(b.text.match(/(\d+)%$/)[1]) >= 40, { timeout: 60_000, what: "the download under way" });
  // The page goes away in the middle of the install (an environment switch reloads every
  // window); it comes back in Arabic.
  await old.evalIn("main", `window.__beforeReload = true; localStorage.setItem("${LANGUAGE_KEY}", "ar"); setTimeout(() => location.reload(), 0); return true`);
  await waitFor(() => old.evalIn("main", "return window.__beforeReload === undefined && document.readyState === 'complete'"), Boolean, { what: "the reloaded page" });
  await old.evalIn("main", `localStorage.removeItem("drovika-test-banner-log"); ${RECORD_BANNER}`);
  const joined = await waitFor(() => bannerOf(old), (b) => b?.text.startsWith(`جاري تحميل التحديث ${nextVersion}`), { what: "the reloaded page's download banner" });
  assert.equal(joined.failed, false);
  assert.ok(Number(joined.text.match(/(\d+)%$/)?.[1]) >= 40, joined.text);
  await new Promise((resolve) => setTimeout(resolve, 500)); // the banner's paint
  await session.screenshot(path.join(artifacts, "update-joined-downloading-ar.png"));
  releaseRest();

  const shell = await restartedShell(old);
  try {
    await shell.waitForPage("main");
    assert.equal(await shell.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|version')"), nextVersion);
    assert.deepEqual(treeFingerprint(installed.tree), treeFingerprint(pkg.tree));
    const log = JSON.parse(await shell.evalIn("main", "return localStorage.getItem('drovika-test-banner-log')"));
    assert.ok(log.includes("تم تثبيت التحديث. جاري إعادة التشغيل..."), JSON.stringify(log));
    assert.equal(log.some((text) => text === "تعذر التحديث حاليا."), false, JSON.stringify(log));
    const percents = log.filter((text) => text.startsWith("جاري تحميل التحديث")).map((text) => Number(text.match(/(\d+)%$/)?.[1]));
    assert.deepEqual(percents, [...percents].sort((a, b) => a - b), JSON.stringify(log));
    // The reloaded page asked the running job, not the feed again; the package came once.
    assert.equal(publisher.requests.filter((r) => r.path === PACKAGE_PATH).length, 1);
    const feedChecks = await waitFor(() => publisher.requests.filter((r) => r.path === FEED_PATH).length, (n) => n >= 2, { timeout: 60_000, what: "the restarted program's check" });
    assert.equal(feedChecks, 2, "the old program's check and the restarted one's");
    await shell.evalIn("main", `localStorage.removeItem("${LANGUAGE_KEY}"); return true`);
  } finally {
    await shell.exit().catch(() => {});
  }
});

/** A fresh install of the old version, with nothing an earlier test left beside it. */
async function reinstall() {
  for (const name of libFolder()) rmSync(path.join(path.dirname(installed.tree), name), { recursive: true, force: true });
  installed = await install(installed.prefix);
  assert.deepEqual(treeFingerprint(installed.tree), original);
}

/** What `bin/drovika-merchant` starts reports in its self-check. */
async function launcherReport() {
  const { stdout } = await run(installed.launcher, [], { env: { ...process.env, DROVIKA_SELF_CHECK: "1" } });
  return stdout;
}

const fixture = path.join(buildDir, "platform/tests/drovika-release-fixture");
for (const kind of [
  { name: "ends as soon as it starts", version: "0.3.1", files: {}, log: "the restarted program ended before it was up" },
  { name: "never comes up", version: "0.3.2", files: { hangs: "" }, env: { DROVIKA_TEST_RESTART_DEADLINE_MS: "6000" }, log: "the restarted program was not up within 6000 ms" },
  { name: "reports up and then ends at once", version: "0.3.3", files: { "ends-after-up": "" }, log: "the restarted program ended abnormally" },
]) {
  test(`a release that passes the self-check but ${kind.name} is put back, and the old program runs again`, { timeout: 300_000 }, async () => {
    await reinstall();
    publisher.routes.clear();
    publisher.requests.length = 0;
    const release = await releasePackage(`fixture-${kind.version}`, { executable: fixture, version: kind.version, strip: true, files: kind.files });
    publishRelease(release);
    const old = await launchInstalled(publisher.feedUrl, kind.env);
    await old.waitForPage("main");
    await old.evalIn("main", `localStorage.removeItem("${RESTART_KEY}"); ${RECORD_RESTART}`);
    const shell = await restartedShell(old);
    try {
      const frame = await waitFor(() => shell.evalIn("main", "return window.__drovikaFirstFrame ?? null"), (v) => typeof v === "number", { timeout: 30_000, what: "the first frame" });
      const restart = Number(await shell.evalIn("main", `return localStorage.getItem("${RESTART_KEY}")`));
      console.log(`update: a release that ${kind.name}: restart (the installed banner) to the old program's first frame again: ${(frame - restart).toFixed(0)} ms`);
      const output = old.output();
      const ended = output.match(/release fixture: up, and it ends at (\d+)/);
      if (ended) console.log(`update: a release that ${kind.name}: its abnormal end to the old program's first frame: ${(frame - Number(ended[1])).toFixed(0)} ms`);
      for (const line of [kind.log, "the previous tree is back in place", "starting the program again"]) assert.ok(output.includes(line), `${line}\n${output}`);

      assert.equal(await shell.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|version')"), originalVersion);
      assert.equal(realpathSync(`/proc/${shell.pid}/exe`), installed.executable);
      assert.deepEqual(treeFingerprint(installed.tree), original);
      assert.deepEqual(libFolder(), ["drovika-merchant", "drovika-merchant.refused"]);
      assert.equal(await launcherReport(), `self-check: drovika-merchant ${originalVersion} runs here\n`);
      // The program put back finds the same release and says it failed, without installing it again.
      await waitFor(() => shell.output(), (text) => text.includes(`the release ${kind.version} did not start on this machine and was put back`), {
        what: "the refused release in the log",
      });
      const banner = await waitFor(() => bannerOf(shell), (b) => b?.failed, { what: "the failed banner" });
      assert.equal(banner.text, "Mise à jour impossible pour le moment.");
      assert.equal(publisher.requests.filter((r) => r.path === PACKAGE_PATH).length, 1, "downloaded once");
      if (kind.version === "0.3.1") await session.screenshot(path.join(artifacts, "update-put-back-fr.png"));
    } finally {
      await shell.exit().catch(() => {});
    }
  });
}

test("a start that finds a release on trial with no watcher (the program ended between the swap and the restart) puts the old tree back when it does not come up", { timeout: 300_000 }, async () => {
  await reinstall();
  publisher.routes.clear();
  publisher.requests.length = 0;
  const version = "0.3.4";
  publishRelease(await releasePackage(`fixture-${version}`, { executable: fixture, version, strip: true }));
  // What the swap leaves: the new release in the tree's place, the old tree beside it.
  const staged = path.join(path.dirname(installed.tree), `.fixture-${version}`);
  mkdirSync(staged);
  copyFileSync(fixture, path.join(staged, "drovika-merchant"));
  writeFileSync(path.join(staged, "tree.json"), JSON.stringify({ version }));
  writeFileSync(path.join(staged, "hangs"), "");
  renameSync(installed.tree, `${installed.tree}.previous`);
  renameSync(staged, installed.tree);

  const started = session.spawn(installed.launcher, [], {
    DROVIKA_TEST_CONTROL_PORT: "0",
    DROVIKA_TEST_RESTART_DEADLINE_MS: "6000",
    DROVIKA_TEST_UPDATE_ENDPOINT: publisher.feedUrl,
    DROVIKA_TEST_UPDATE_PUBKEY: ours.publicKey,
    DROVIKA_TEST_UPDATE_CA: trusted.ca,
  });
  const [, port] = await waitFor(() => started.output.match(/drovika-test-control: listening on 127\.0\.0\.1:(\d+)/), Boolean, {
    timeout: 60_000,
    what: "the old program's control channel",
  });
  const pid = await waitFor(() => runningFrom(installed.executable).find((p) => p !== started.pid), Boolean, { what: "the old program" });
  const shell = connectShell(session, adoptProcess(session, pid, "drovika-merchant put back", () => started.output), port);
  try {
    const frame = await waitFor(() => shell.evalIn("main", "return window.__drovikaFirstFrame ?? null"), (v) => typeof v === "number", { timeout: 30_000, what: "the first frame" });
    const failed = started.output.match(/the restarted program was not up within 6000 ms \(at (\d+)\)/);
    assert.ok(failed, started.output);
    const startedAgain = Number(started.output.match(/starting the program again \(at (\d+)\)/)?.[1]);
    console.log(
      `update: a release on trial that never comes up, started with no watcher: the failed trial (the watcher's deadline) to the old program's first frame: ${(frame - Number(failed[1])).toFixed(0)} ms ` +
        `(old tree back and the old program started after ${(startedAgain - Number(failed[1])).toFixed(0)} ms)`,
    );
    for (const line of ["the previous tree is back in place", "starting the program again"]) assert.ok(started.output.includes(line), `${line}\n${started.output}`);
    assert.equal(await shell.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|version')"), originalVersion);
    assert.deepEqual(treeFingerprint(installed.tree), original);
    assert.deepEqual(libFolder(), ["drovika-merchant", "drovika-merchant.refused"]);
    // The program put back does not install the release again.
    await waitFor(() => started.output, (text) => text.includes(`the release ${version} did not start on this machine and was put back`), { what: "the refused release in the log" });
    assert.equal(publisher.requests.filter((r) => r.path === PACKAGE_PATH).length, 0, "never downloaded");
  } finally {
    await shell.exit().catch(() => {});
  }
});

const PREVIOUS_EXECUTABLE = () => `${installed.tree}.previous/drovika-merchant`;
const refusedVersion = () => {
  const mark = `${installed.tree}.refused`;
  return existsSync(mark) ? JSON.parse(readFileSync(mark, "utf8")).version : null;
};
const installedEnv = (env = {}) => ({
  DROVIKA_TEST_CONTROL_PORT: "0",
  DROVIKA_TEST_UPDATE_ENDPOINT: publisher.feedUrl,
  DROVIKA_TEST_UPDATE_PUBKEY: ours.publicKey,
  DROVIKA_TEST_UPDATE_CA: trusted.ca,
  ...env,
});

/** A feed that offers each running version its own release, served at its own path. */
function publishPerVersion(offers) {
  const asked = [];
  publisher.routes.set(FEED_PATH, (req, res) => {
    const from = String(req.headers["user-agent"]).replace("Drovika-Merchant/", "");
    asked.push({ from, previousStood: existsSync(`${installed.tree}.previous`), at: Date.now() });
    const offer = offers[from] ?? offers.nothingNewer;
    res.writeHead(200, { "content-type": "application/json" }).end(feed({ version: offer.version, url: publisher.origin + offer.path, signature: offer.signature }));
  });
  for (const offer of Object.values(offers)) {
    if (!publisher.routes.has(offer.path)) publisher.routes.set(offer.path, (req, res) => sendSlowly(res, offer.bytes, { pauseMs: 0 }).then(() => res.end()));
  }
  return asked;
}

const firstFrameOf = (shell) => waitFor(() => shell.evalIn("main", "return window.__drovikaFirstFrame ?? null"), (v) => typeof v === "number", { timeout: 30_000, what: "the first frame" });
const failedBanner = (shell) => waitFor(() => bannerOf(shell), (b) => b?.failed, { timeout: 60_000, what: "the failed banner" });

/**
 * The check of the main page's start reaches the feed at once, while the trial runs (the old tree
 * still stands beside). How soon after the page's first paint is a figure, printed with the load:
 * a few hundred ms, but on a loaded machine a chance second. Answers the feed's time of the request.
 */
async function checkedAtOnce(shell, asked, { version = nextVersion } = {}) {
  const page = await waitFor(
    () =>
      shell.evalIn(
        "main",
        `const [navigation] = performance.getEntriesByType("navigation");
         const paint = performance.getEntriesByName("first-contentful-paint")[0];
         return paint ? { origin: performance.timeOrigin, loaded: navigation.domContentLoadedEventStart, painted: paint.startTime } : null;`,
      ),
    Boolean,
    { what: "the main page's first paint" },
  );
  const check = await waitFor(() => asked.find((a) => a.from === version && a.at >= page.origin), Boolean, { what: `the check of ${version}` });
  const after = (mark) => Math.round(check.at - page.origin - mark);
  console.log(
    `update: the main page of ${version} on trial to its check at the feed: from its start ${after(0)} ms, its script's run (DOMContentLoaded) ${after(page.loaded)} ms, its first paint ${after(page.painted)} ms (load ${loadavg()[0].toFixed(1)})`,
  );
  assert.ok(check.previousStood, "asked while the old tree stands beside: during the trial");
  return check.at;
}

/** Nothing of `third` is fetched while the trial runs; once it has passed, the check of a page start (a reload) installs it. */
async function afterTheTrial(shell, third) {
  await waitFor(() => !existsSync(`${installed.tree}.previous`), Boolean, { timeout: 90_000, what: "the trial to pass" });
  assert.equal(publisher.requests.filter((r) => r.path === third.path).length, 0, "nothing is downloaded during the trial");
  await shell.evalIn("main", "setTimeout(() => location.reload(), 0); return true");
}

// 0.2.1 installs 0.3.0 and restarts into it; what then happens during 0.3.0's trial, and what the
// merchant is left with, started from the menu afterwards. While 0.3.0 is on trial, 0.2.1 beside it
// is the only tree known to come up: no other release takes its place before the trial has passed.
const TRIAL_CASES = [
  {
    name: "a second update, 0.4.0 that ends at once, published during the trial: the check asks at once and installs nothing, the check after the trial installs it, the page's restart puts 0.3.0 back",
    env: { DROVIKA_TEST_TRIAL_MS: "15000" },
    second: true,
    async during({ old, onTrial, known, asked, third }) {
      await onTrial.waitForPage("main");
      await checkedAtOnce(onTrial, asked);
      await waitFor(() => old.output(), (text) => text.includes(`no update now: the release ${nextVersion} is on trial, and 0.4.0 is installed at the first check after it has passed`), {
        what: "the check's answer during the trial",
      });
      // The page shows no banner while the release it runs is on trial (read while it certainly is).
      const banner = await waitFor(() => bannerOf(onTrial), (b) => b === null, { what: "the banner to go" });
      if (existsSync(`${installed.tree}.previous`)) {
        assert.equal(banner, null);
        await new Promise((resolve) => setTimeout(resolve, 500)); // the window's paint
        await session.screenshot(path.join(artifacts, "update-during-trial-fr.png"));
      }
      await afterTheTrial(onTrial, third);
      const back = await nextProgram(() => old.output(), known, "0.3.0 put back");
      for (const line of ["the restarted program ended before it was up", "the previous tree is back in place"]) assert.ok(old.output().includes(line), line);
      return back;
    },
    left: { version: "0.3.0", lib: ["drovika-merchant", "drovika-merchant.refused"], refused: "0.4.0", banner: "failed" },
  },
  {
    name: "a second update during the trial, without the page's restart (the program ends between the swap and its restart): the start from the menu puts 0.3.0 back",
    env: { DROVIKA_TEST_TRIAL_MS: "15000" },
    second: true,
    holdSecond: true,
    async during({ onTrial, known, secondAsked, releaseSecond, third }) {
      await onTrial.waitForPage("main");
      await afterTheTrial(onTrial, third);
      await secondAsked;
      // The install's answer never reaches the page: the main loop is held until the program is killed.
      await onTrial.hold(600_000);
      releaseSecond();
      await waitFor(() => onTrial.output(), (text) => text.includes("installed 0.4.0; it runs from the next start"), { what: "0.4.0 installed" });
      assert.equal(JSON.parse(readFileSync(path.join(installed.tree, "tree.json"), "utf8")).version, "0.4.0");
      assert.equal(JSON.parse(readFileSync(`${installed.tree}.previous/tree.json`, "utf8")).version, "0.3.0");
      process.kill(onTrial.pid, "SIGKILL");
      await onTrial.process.done;
      const menuStart = session.spawn(installed.launcher, [], installedEnv());
      const back = await nextProgram(() => menuStart.output, known, "0.3.0 put back by the start from the menu");
      for (const line of ["the restarted program ended before it was up", "the previous tree is back in place"]) assert.ok(menuStart.output.includes(line), `${line}\n${menuStart.output}`);
      return back;
    },
    left: { version: "0.3.0", lib: ["drovika-merchant", "drovika-merchant.refused"], refused: "0.4.0", banner: "failed" },
  },
  {
    name: "SIGTERM during the trial (a log-out): a normal end, 0.3.0 stays, and its next start is a trial again",
    env: {},
    async during({ old, onTrial }) {
      await onTrial.waitForPage("main");
      const watchers = runningFrom(PREVIOUS_EXECUTABLE());
      assert.equal(watchers.length, 1, "0.2.1's watcher of the trial");
      process.kill(onTrial.pid, "SIGTERM");
      await onTrial.process.done;
      await waitFor(() => runningFrom(PREVIOUS_EXECUTABLE()).length, (n) => n === 0, { what: "the watcher to end" });
      assert.ok(!/ended abnormally|back in place|starting the program again/.test(old.output()), old.output());
      assert.deepEqual(treeFingerprint(`${installed.tree}.previous`), original, "0.2.1 stays beside 0.3.0");
      return null;
    },
    left: { version: "0.3.0", lib: ["drovika-merchant"], refused: null, banner: null },
  },
  {
    name: "a hang after up (the main loop held): the trial fails, 0.2.1 comes back",
    env: { DROVIKA_TEST_SILENCE_MS: "5000" },
    async during({ old, onTrial, known }) {
      await onTrial.waitForPage("main");
      const heldAt = Date.now();
      await onTrial.hold(600_000);
      const back = await nextProgram(() => old.output(), known, "0.2.1 put back");
      const frame = await firstFrameOf(back);
      console.log(`update: a release that hangs after up (silence bound 5000 ms): the hang to the old program's first frame: ${(frame - heldAt).toFixed(0)} ms`);
      for (const line of ["the restarted program hung: silent for 5000 ms", "the previous tree is back in place", "starting the program again"]) assert.ok(old.output().includes(line), `${line}\n${old.output()}`);
      return back;
    },
    left: { version: "0.2.1", lib: ["drovika-merchant", "drovika-merchant.refused"], refused: "0.3.0", banner: "failed" },
  },
];

for (const trial of TRIAL_CASES) {
  test(`the release on trial: ${trial.name}`, { timeout: 300_000 }, async () => {
    await reinstall();
    publisher.routes.clear();
    publisher.requests.length = 0;
    const third = { ...(await releasePackage("fixture-0.4.0", { executable: fixture, version: "0.4.0", strip: true })), path: "/downloads/merchant-desktop/drovika-merchant-0.4.0.tar.gz" };
    const next030 = { version: nextVersion, bytes: pkg.bytes, signature: await sign(pkg.file, ours, { comment: releaseComment(nextVersion) }), path: PACKAGE_PATH };
    let secondAskedFor, releaseSecond;
    const secondAsked = new Promise((resolve) => (secondAskedFor = resolve));
    const secondHeld = new Promise((resolve) => (releaseSecond = resolve));
    if (trial.holdSecond) {
      publisher.routes.set(third.path, async (req, res) => {
        secondAskedFor();
        await secondHeld;
        await sendSlowly(res, third.bytes, { pauseMs: 0 });
        res.end();
      });
    }
    const asked = publishPerVersion({ [originalVersion]: next030, [nextVersion]: trial.second ? third : next030, nothingNewer: next030 });

    const old = await launchInstalled(publisher.feedUrl, trial.env);
    const known = [old.pid];
    let running = await nextProgram(() => old.output(), known, "0.3.0 on trial");
    try {
      assert.ok(existsSync(`${installed.tree}.previous`), "0.2.1 stays beside 0.3.0 during its trial");
      running = await trial.during({ old, onTrial: running, known, secondAsked, releaseSecond, asked, third });
      if (trial.second) {
        const checks = asked.filter((a) => a.from === nextVersion).map((a) => a.previousStood);
        assert.deepEqual(checks.slice(0, 2), [true, false], "0.3.0 asks the feed during its trial, and again at the check after it");
      }
      if (running) {
        await running.waitForPage("main");
        assert.equal(await running.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|version')"), trial.left.version);
        if (trial.left.banner === "failed") assert.equal((await failedBanner(running)).text, "Mise à jour impossible pour le moment.");
      }
    } finally {
      await running?.exit().catch(() => {});
      // A failed case leaves no program of its own behind to take the next start.
      for (const pid of [...runningFrom(installed.executable), ...runningFrom(PREVIOUS_EXECUTABLE())].filter((p) => known.includes(p))) process.kill(pid, "SIGKILL");
    }

    // What the merchant is left with, started from the menu.
    const started = await launchInstalled(publisher.feedUrl, { DROVIKA_TEST_TRIAL_MS: "5000" });
    try {
      await started.waitForPage("main");
      await firstFrameOf(started);
      assert.equal(await started.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|version')"), trial.left.version);
      assert.equal(realpathSync(`/proc/${started.pid}/exe`), installed.executable);
      await waitFor(() => libFolder(), (names) => JSON.stringify(names) === JSON.stringify(trial.left.lib), { timeout: 60_000, what: `the folder to hold ${trial.left.lib}` });
      assert.equal(refusedVersion(), trial.left.refused);
      assert.deepEqual(treeFingerprint(installed.tree), trial.left.version === originalVersion ? original : treeFingerprint(pkg.tree));
      console.log(`update: ${trial.name}: left with ${trial.left.version} (${libFolder().join(", ")}), started from the menu`);
    } finally {
      assert.equal(await started.exit(), 0);
    }
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const signal = (pids, name) => {
  for (const pid of pids) {
    try {
      process.kill(pid, name);
    } catch {
      // already gone
    }
  }
};
/** Ends whatever still runs from the installed trees (a program put back, a watcher), so that the next test's start is its own. */
async function endInstalledPrograms() {
  const left = () => [...runningFrom(installed.executable), ...runningFrom(PREVIOUS_EXECUTABLE())];
  signal(left(), "SIGKILL");
  await waitFor(() => left().length, (n) => n === 0, { what: "the installed programs to end" });
}

/** 0.3.0 for 0.2.1, and nothing newer for 0.3.0. */
async function publishNext() {
  const next030 = { version: nextVersion, bytes: pkg.bytes, signature: await sign(pkg.file, ours, { comment: releaseComment(nextVersion) }), path: PACKAGE_PATH };
  return { next030, asked: publishPerVersion({ [originalVersion]: next030, nothingNewer: next030 }) };
}

// A whole session or machine that stops for a while (a virtual machine paused by its host, a
// terminal's Ctrl-Z, a frozen cgroup, heavy swapping) stops the program on trial, its web engine
// and its watcher together. A stop of three silence bounds says nothing about the release; the
// program stopped alone has hung.
const STOP_SECONDS = 15;
for (const stop of [
  { name: "the whole tree (program, web engine, watcher) stopped, the watcher resumed first", first: "watcher" },
  { name: "the whole tree stopped, the program resumed first", first: "program" },
  { name: "the program alone stopped", first: null },
]) {
  test(`the release on trial: ${stop.name} for ${STOP_SECONDS} s, three silence bounds`, { timeout: 300_000 }, async () => {
    await reinstall();
    publisher.routes.clear();
    publisher.requests.length = 0;
    await publishNext();
    const old = await launchInstalled(publisher.feedUrl, { DROVIKA_TEST_SILENCE_MS: "5000", DROVIKA_TEST_TRIAL_MS: "30000" });
    const known = [old.pid];
    const onTrial = await nextProgram(() => old.output(), known, "0.3.0 on trial");
    let running = onTrial;
    let stopped = [];
    try {
      await onTrial.waitForPage("main");
      const watchers = runningFrom(PREVIOUS_EXECUTABLE());
      assert.equal(watchers.length, 1, "0.2.1's watcher of the trial");
      const program = [onTrial.pid, ...descendants(onTrial.pid)];
      stopped = stop.first ? [...program, ...watchers] : [onTrial.pid];
      signal(stopped, "SIGSTOP");
      await sleep(STOP_SECONDS * 1000);
      if (stop.first) {
        const [first, then] = stop.first === "watcher" ? [watchers, program] : [program, watchers];
        signal(first, "SIGCONT");
        await sleep(1000);
        signal(then, "SIGCONT");
      } else {
        signal(stopped, "SIGCONT");
      }
      const resumed = Date.now();
      if (stop.first) {
        // Decided either way: the old tree goes when the trial passes, and comes back when it fails.
        await waitFor(() => !existsSync(`${installed.tree}.previous`), Boolean, { timeout: 120_000, what: "the trial's end" });
        const failed = /hung|ended abnormally|back in place/.test(old.output());
        console.log(`update: ${stop.name} for ${STOP_SECONDS} s: the trial ${failed ? "failed" : "passed"} ${Date.now() - resumed} ms after the resumption`);
        assert.ok(!failed, old.output());
        assert.ok(!onTrial.process.exited, "0.3.0 runs on");
        assert.equal(await onTrial.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|version')"), nextVersion);
        assert.deepEqual(libFolder(), ["drovika-merchant"]);
      } else {
        running = await nextProgram(() => old.output(), known, "0.2.1 put back");
        const frame = await firstFrameOf(running);
        console.log(`update: ${stop.name} for ${STOP_SECONDS} s: 0.2.1's first frame again ${Math.round(frame - resumed + STOP_SECONDS * 1000)} ms after the stop`);
        for (const line of ["the restarted program hung: silent for 5000 ms", "the previous tree is back in place"]) assert.ok(old.output().includes(line), `${line}\n${old.output()}`);
        assert.equal(await running.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|version')"), originalVersion);
        assert.equal(refusedVersion(), nextVersion);
      }
    } finally {
      signal(stopped, "SIGCONT");
      await running.exit().catch(() => {});
      await endInstalledPrograms();
    }
  });
}

// The process ends (a power cut, the out-of-memory killer; a test build's SIGKILL of itself)
// right after one step of the swap of 0.2.1 for 0.3.0, or of the roll-back of a release that
// ends at once. The tree known to come up is never removed, and the next start comes up: 0.2.1,
// or 0.3.0 on trial with 0.2.1 beside it.
for (const end of [
  { step: "swap:beside", left: "0.2.1" },
  { step: "swap:exchanged", left: "0.3.0" },
  { step: "roll-back:refused", rollBack: true },
  { step: "roll-back:exchanged", rollBack: true },
  { step: "roll-back:aside", rollBack: true },
]) {
  test(`an end right after the step "${end.step}": the tree known to come up stays, and the next start comes up`, { timeout: 300_000 }, async () => {
    await reinstall();
    publisher.routes.clear();
    publisher.requests.length = 0;
    const failing = "0.3.1";
    if (end.rollBack) publishRelease(await releasePackage(`fixture-${failing}`, { executable: fixture, version: failing, strip: true }));
    else await publishNext();
    const old = await launchInstalled(publisher.feedUrl, { DROVIKA_TEST_UPDATE_END_AFTER: end.step });
    if (end.rollBack) {
      // The watcher puts 0.2.1 back and ends at the step.
      await waitFor(() => old.output(), (text) => text.includes("the restarted program ended before it was up"), { timeout: 120_000, what: "the failed trial" });
      await waitFor(() => [...runningFrom(installed.executable), ...runningFrom(PREVIOUS_EXECUTABLE())].length, (n) => n === 0, { what: "the watcher's end" });
      assert.ok(!old.output().includes("starting the program again"), old.output());
    } else {
      assert.equal(await endOf(old.process, 120_000), "SIGKILL", old.output());
    }
    const kept = [installed.tree, `${installed.tree}.previous`].filter(existsSync).map(treeFingerprint);
    assert.ok(kept.some((tree) => JSON.stringify(tree) === JSON.stringify(original)), "0.2.1 stays");

    // Nothing newer from now on; started from the menu.
    publisher.routes.clear();
    publishFeed(feed({ version: originalVersion, url: publisher.origin + PACKAGE_PATH, signature: await sign(pkg.file, ours, { comment: releaseComment(nextVersion) }) }));
    const started = session.spawn(installed.launcher, [], installedEnv({ DROVIKA_TEST_TRIAL_MS: "5000" }));
    const shell = await nextProgram(() => started.output, [], "the next start");
    try {
      await shell.waitForPage("main");
      await firstFrameOf(shell);
      const version = await shell.evalIn("main", "return await window.__drovikaShell.invoke('plugin:app|version')");
      const left = end.rollBack ? ["drovika-merchant", "drovika-merchant.refused"] : ["drovika-merchant"];
      await waitFor(() => libFolder(), (names) => JSON.stringify(names) === JSON.stringify(left), { timeout: 60_000, what: `the folder to hold ${left}` });
      console.log(`update: an end right after "${end.step}": the next start came up as ${version}, left with ${libFolder().join(", ")}`);
      assert.equal(version, end.left ?? originalVersion);
      assert.deepEqual(treeFingerprint(installed.tree), version === originalVersion ? original : treeFingerprint(pkg.tree));
      assert.equal(refusedVersion(), end.rollBack ? failing : null);
    } finally {
      await shell.exit().catch(() => {});
      await endInstalledPrograms();
    }
  });
}

test("no network while the release is on trial: the check asks at once, and the failed banner shows at the latest after its 30 s time-out", { timeout: 300_000 }, async () => {
  await reinstall();
  publisher.routes.clear();
  publisher.requests.length = 0;
  const { asked } = await publishNext();
  // 0.3.0's check finds a feed that takes the connection and never answers.
  const answer = publisher.routes.get(FEED_PATH);
  publisher.routes.set(FEED_PATH, (req, res) => {
    if (String(req.headers["user-agent"]).endsWith(nextVersion)) asked.push({ from: nextVersion, previousStood: existsSync(`${installed.tree}.previous`), at: Date.now() });
    else answer(req, res);
  });
  // A trial long enough for two checks, in French and then in Arabic.
  const old = await launchInstalled(publisher.feedUrl, { DROVIKA_TEST_TRIAL_MS: "120000" });
  const known = [old.pid];
  const onTrial = await nextProgram(() => old.output(), known, "0.3.0 on trial");
  try {
    await onTrial.waitForPage("main");
    const start = await onTrial.evalIn("main", "return performance.timeOrigin");
    const checked = await checkedAtOnce(onTrial, asked);
    const banner = await waitFor(() => bannerOf(onTrial), (b) => b?.failed, { timeout: 120_000, what: "the failed banner" });
    const shownAfter = Math.round(Date.now() - checked);
    console.log(`update: no network during the trial: the failed banner ${shownAfter} ms after the check reached the feed, ${Math.round(Date.now() - start)} ms after the main page's start`);
    assert.equal(banner.text, "Mise à jour impossible pour le moment.");
    assert.ok(shownAfter <= 35_000, `the failed banner came ${shownAfter} ms after the check`);
    assert.match(old.output(), /the update check failed: cannot fetch/);
    await sleep(500); // the banner's paint
    await session.screenshot(path.join(artifacts, "update-failed-during-trial-fr.png"));
    await onTrial.evalIn("main", `localStorage.setItem("${LANGUAGE_KEY}", "ar"); setTimeout(() => location.reload(), 0); return true`);
    await waitFor(() => bannerOf(onTrial), (b) => b?.failed && b.text === "تعذر التحديث حاليا.", { timeout: 120_000, what: "the Arabic failed banner" });
    await sleep(500);
    await session.screenshot(path.join(artifacts, "update-failed-during-trial-ar.png"));
    await onTrial.evalIn("main", `localStorage.removeItem("${LANGUAGE_KEY}"); return true`);
  } finally {
    await onTrial.exit().catch(() => {});
    await endInstalledPrograms();
  }
});
