import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { startPageServer } from "../../../tools/dev-backend/index.mjs";
import { call, freePort, signIn } from "./helpers.mjs";

const SERVER = fileURLToPath(new URL("../../../tools/dev-backend/server.mjs", import.meta.url));

describe("npm run backend", () => {
  let child;
  let dist;
  let ports;
  let output = "";
  let exited;

  before(async () => {
    dist = mkdtempSync(join(tmpdir(), "drovika-backend-dist-"));
    writeFileSync(join(dist, "index.html"), "<!doctype html><title>Drovika Merchant</title>");
    ports = { production: await freePort(), staging: await freePort(), pages: await freePort() };
    child = spawn(process.execPath, [SERVER], {
      env: {
        ...process.env,
        DROVIKA_PRODUCTION_API_URL: `http://127.0.0.1:${ports.production}`,
        DROVIKA_STAGING_API_URL: `http://127.0.0.1:${ports.staging}`,
        DROVIKA_BROWSER_PORT: String(ports.pages),
        DROVIKA_DIST_DIR: dist,
        DROVIKA_SIMULATE: "0",
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
    await new Promise((resolve, reject) => {
      child.stdout.on("data", (chunk) => {
        output += chunk;
        if (output.includes("simulation")) resolve();
      });
      child.stderr.on("data", (chunk) => (output += chunk));
      exited.then(() => reject(new Error(`server ended early:\n${output}`)));
    });
  });

  after(async () => {
    if (child.exitCode === null) child.kill("SIGTERM");
    await exited;
    rmSync(dist, { recursive: true, force: true });
  });

  it("starts both environments, each with its own data, and the page server", async () => {
    const production = { url: `http://127.0.0.1:${ports.production}` };
    const staging = { url: `http://127.0.0.1:${ports.staging}` };
    const prod = await signIn(production);
    const stag = await signIn(staging);
    assert.equal(prod.user.operator.name, "Sahel Express");
    assert.equal(stag.user.operator.name, "Sahel Express Staging");
    assert.equal((await call(staging, "GET", "/api/auth/me", { token: prod.token })).status, 401);

    const page = await fetch(`http://127.0.0.1:${ports.pages}/index.html`);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /Drovika Merchant/);
    // The page server's origin is the one the back ends admit.
    const pre = await call(production, "OPTIONS", "/api/auth/login", {
      headers: { origin: `http://127.0.0.1:${ports.pages}`, "access-control-request-method": "POST", "access-control-request-headers": "content-type" },
    });
    assert.equal(pre.status, 204);
    assert.equal((await call(production, "GET", "/__test/state")).body.simulation.running, false);
  });

  it("refuses to serve pages from a folder without a build", async () => {
    const empty = mkdtempSync(join(tmpdir(), "drovika-no-dist-"));
    try {
      await assert.rejects(startPageServer({ port: 0, distDir: empty }), /no built pages/);
    } finally {
      rmSync(empty, { recursive: true, force: true });
    }
  });

  it("ends cleanly on SIGTERM", async () => {
    child.kill("SIGTERM");
    assert.deepEqual(await exited, { code: 0, signal: null });
  });
});
