// A local update publisher for the tests: certificate authorities and server certificates made
// with openssl, signing keys and signatures made with the minisign tool, packages made with tar,
// and an HTTPS server whose answers each test scripts.
import { createServer } from "node:https";
import { createServer as createNetServer } from "node:net";
import { chmodSync, copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { run } from "./installed.mjs";

/** A certificate authority and a server certificate for 127.0.0.1 that it signed. */
export async function makeAuthority(dir, name) {
  mkdirSync(dir, { recursive: true });
  const file = (suffix) => path.join(dir, `${name}-${suffix}`);
  await run("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
    "-subj", `/CN=${name} test authority`, "-keyout", file("ca.key"), "-out", file("ca.pem")]);
  await run("openssl", ["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=127.0.0.1",
    "-keyout", file("server.key"), "-out", file("server.csr")]);
  writeFileSync(file("ext.cnf"), "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
  await run("openssl", ["x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"),
    "-CAcreateserial", "-days", "2", "-extfile", file("ext.cnf"), "-out", file("server.pem")]);
  return { ca: file("ca.pem"), key: readFileSync(file("server.key")), cert: readFileSync(file("server.pem")) };
}

/** A minisign key pair without a password; `publicKey` is the base64 text of the public-key file. */
export async function makeSigningKey(dir, name) {
  const pub = path.join(dir, `${name}.pub`);
  const secret = path.join(dir, `${name}.key`);
  await run("minisign", ["-G", "-W", "-f", "-p", pub, "-s", secret]);
  return { name, secret, publicKey: readFileSync(pub).toString("base64") };
}

/** The trusted comment a release is signed with: it names the program, its version and platform. */
export function releaseComment(version, platform = "linux-x86_64") {
  return `drovika-merchant ${version} ${platform}`;
}

/** The text of a minisign signature of `file` with the trusted comment `comment`. */
export async function sign(file, key, { legacy = false, comment } = {}) {
  if (comment === undefined) throw new Error("a signature needs its trusted comment");
  const signature = `${file}.${key.name}.minisig`;
  await run("minisign", ["-S", ...(legacy ? ["-l"] : []), "-s", key.secret, "-m", file, "-x", signature, "-t", comment]);
  return readFileSync(signature, "utf8");
}

/**
 * A gzip'd tar of a program tree made from `executable` (stripped, unless `strip` is false) and its
 * tree.json, plus `padding` random bytes and the extra `files` (relative path: content).
 */
export async function makePackage(dir, { executable, treeJson, padding = 0, name = "package.tar.gz", strip = true, files = {} }) {
  const tree = path.join(dir, `${name}.tree`);
  mkdirSync(tree, { recursive: true });
  const program = path.join(tree, "drovika-merchant");
  if (strip) {
    await run("strip", ["-o", program, executable]);
  } else {
    copyFileSync(executable, program);
    chmodSync(program, 0o755);
  }
  copyFileSync(treeJson, path.join(tree, "tree.json"));
  const members = new Set(["drovika-merchant", "tree.json"]);
  if (padding > 0) {
    const { randomBytes } = await import("node:crypto");
    mkdirSync(path.join(tree, "share"), { recursive: true });
    writeFileSync(path.join(tree, "share/padding.bin"), randomBytes(padding));
    members.add("share");
  }
  for (const [relative, content] of Object.entries(files)) {
    mkdirSync(path.dirname(path.join(tree, relative)), { recursive: true });
    writeFileSync(path.join(tree, relative), content);
    members.add(relative.split("/")[0]);
  }
  const file = path.join(dir, name);
  await run("tar", ["-czf", file, "-C", tree, ...members], { maxBuffer: 64 * 1024 * 1024 });
  return { file, tree, bytes: readFileSync(file) };
}

/** The feed as the updater reads it. */
export function feed({ version, url, signature, notes = "Test release", date = "2026-12-16T12:00:00Z" }) {
  return JSON.stringify({ version, notes, pub_date: date, platforms: { "linux-x86_64": { url, signature } } });
}

/**
 * An HTTPS server on 127.0.0.1 with a port of its own. `routes` maps a path to a handler
 * (req, res); every request is recorded in `requests` with its arrival time.
 */
export async function startPublisher({ key, cert }) {
  const routes = new Map();
  const requests = [];
  const server = createServer({ key, cert }, (req, res) => {
    const pathname = new URL(req.url, "https://127.0.0.1").pathname;
    requests.push({ path: pathname, at: Date.now() });
    const handler = routes.get(pathname);
    if (!handler) {
      res.writeHead(404).end();
      return;
    }
    Promise.resolve(handler(req, res)).catch(() => res.destroy());
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `https://127.0.0.1:${server.address().port}`;
  return {
    origin,
    routes,
    requests,
    feedUrl: `${origin}/downloads/merchant-desktop/latest.json`,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

/** Sends `bytes` in chunks with a pause after each (a slow line, so the banner shows its steps). */
export async function sendSlowly(res, bytes, { chunk = 256 * 1024, pauseMs = 40, length = bytes.length } = {}) {
  res.writeHead(200, { "content-type": "application/gzip", "content-length": String(length) });
  for (let offset = 0; offset < bytes.length; offset += chunk) {
    if (res.destroyed) return; // the client went
    res.write(bytes.subarray(offset, offset + chunk));
    if (pauseMs) await new Promise((resolve) => setTimeout(resolve, pauseMs));
  }
}

/** A loopback port on which nothing listens (a feed host that cannot be reached). */
export async function closedPort() {
  const server = createNetServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}
