// The realtime connection against the stand-in's Socket.IO server, in Chromium.
import assert from "node:assert/strict";
import { test } from "node:test";
import { MERCHANT, eventually, freshPageForEachTest } from "./rig.mjs";

const fresh = freshPageForEachTest();

const login = () => fresh.page.evaluate(([p, w]) => window.harness.login(p, w), [MERCHANT.phone, MERCHANT.password]);
const token = async () => (await fresh.page.evaluate(() => window.harness.session())).token;
const socket = () => fresh.page.evaluate(() => window.harness.socket());
const received = () => fresh.page.evaluate(() => window.harness.received());
const handshakes = async () => (await fresh.rig.control("/handshakes")).data;

async function emit(orderId) {
  const { sockets } = await fresh.rig.control("/emit", {
    method: "POST",
    body: { merchant: MERCHANT.id, event: "order:status:changed", payload: { orderId } },
  });
  return sockets;
}

async function connected() {
  return eventually(async () => (await socket())?.connected && (await socket()));
}

/** The server's count of the merchant's connected sockets (asking the page would open one). */
async function serverSockets() {
  const { merchants } = await fresh.rig.control("/state");
  return merchants.find((m) => m._id === MERCHANT.id).sockets;
}

async function delivered(orderId) {
  await eventually(async () => (await received()).some((r) => r.payload.orderId === orderId));
}

test("signed out, no connection is attempted; signed in, the handshake carries the token and the contract number", async () => {
  await fresh.page.evaluate(() => window.harness.subscribe("order:status:changed"));
  assert.equal(await socket(), null);
  await new Promise((resolve) => setTimeout(resolve, 300));
  assert.deepEqual(await handshakes(), []);

  await login();
  await connected();
  const [handshake, ...more] = await handshakes();
  assert.equal(more.length, 0);
  assert.equal(handshake.accepted, true);
  assert.equal(handshake.transport, "websocket");
  assert.deepEqual(handshake.auth, { token: await token(), client: { platform: "windows", contract: 20260919 } });

  assert.equal(await emit("o-1"), 1);
  await delivered("o-1");
});

test("a new sign-in replaces the socket, and subscriptions follow it", async () => {
  await login();
  await fresh.page.evaluate(() => window.harness.subscribe("order:status:changed", "details"));
  await fresh.page.evaluate(() => window.harness.subscribe("order:status:changed", "list"));
  const first = await connected();
  const firstToken = await token();

  await fresh.page.evaluate(() => window.harness.logout());
  assert.equal(await socket(), null);
  await login();
  const second = await connected();
  assert.notEqual(second.id, first.id);
  assert.notEqual(await token(), firstToken);
  assert.equal(second.auth.token, await token());

  assert.equal(await emit("o-2"), 1, "only the new socket is connected");
  await delivered("o-2");
  assert.deepEqual((await received()).map((r) => r.screen).sort(), ["details", "list"]);

  await fresh.page.evaluate(() => window.harness.unsubscribe("details"));
  await emit("o-3");
  await eventually(async () => (await received()).length === 3);
  await new Promise((resolve) => setTimeout(resolve, 200));
  const heard = (await received()).map((r) => `${r.screen} ${r.payload.orderId}`);
  assert.deepEqual(heard.sort(), ["details o-2", "list o-2", "list o-3"]);
});

test("a lost network reconnects by itself with the subscriptions in place", async () => {
  await login();
  await fresh.page.evaluate(() => window.harness.subscribe("order:driver:changed"));
  const before = await connected();
  await fresh.rig.control("/realtime/drop", { method: "POST" });
  const after = await eventually(async () => {
    const now = await socket();
    return now?.connected && now.id !== before.id && now;
  });
  assert.ok(after);
  await fresh.rig.control("/emit", {
    method: "POST",
    body: { merchant: MERCHANT.id, event: "order:driver:changed", payload: { orderId: "o-3", reference: "DRV-1" } },
  });
  await delivered("o-3");
});

test("after the server restarts, the page connects again and keeps receiving events", async () => {
  await login();
  await fresh.page.evaluate(() => window.harness.subscribe("order:status:changed"));
  await connected();
  // Stopping ends every connection from the server side; the library alone would not reconnect.
  const server = await fresh.rig.stopBackend();
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await server.start();

  await eventually(async () => (await serverSockets()) === 1);
  await emit("o-4");
  await delivered("o-4");
});

test("a server that ends the connection is followed by a new socket", async () => {
  await login();
  await fresh.page.evaluate(() => window.harness.subscribe("order:status:changed"));
  await connected();
  await fresh.rig.control("/realtime/disconnect", { method: "POST" });
  await eventually(async () => (await serverSockets()) === 0);
  await eventually(async () => (await serverSockets()) === 1);
  const accepted = (await handshakes()).filter((h) => h.accepted);
  assert.equal(accepted.length, 2);
  assert.equal(accepted[1].auth.token, await token());
  await emit("o-5");
  await delivered("o-5");
});

test("no HTTP polling transport is ever used", async () => {
  await login();
  await connected();
  await fresh.rig.control("/realtime/drop", { method: "POST" });
  await eventually(async () => (await handshakes()).length >= 2 && (await serverSockets()) === 1);
  const all = await handshakes();
  assert.ok(all.every((h) => h.transport === "websocket"), JSON.stringify(all));
  const polling = (await fresh.rig.requests()).filter((r) => r.path.startsWith("/socket.io"));
  assert.deepEqual(polling, []);
});

test("a refused handshake is not asked again: the page stops until something changes", async () => {
  await login();
  await connected();
  const expired = await token();
  // The server ends the token's connection; the page renews once and is refused.
  await fresh.rig.control("/tokens/expire", { method: "POST", body: { token: expired } });
  await eventually(async () => (await handshakes()).some((h) => !h.accepted));
  await new Promise((resolve) => setTimeout(resolve, 8000));
  const refused = (await handshakes()).filter((h) => !h.accepted);
  assert.equal(refused.length, 1, JSON.stringify(refused));
  assert.equal(refused[0].reason, "Invalid or expired token");

  // A new session connects again.
  await fresh.page.evaluate(() => window.harness.logout());
  await login();
  await connected();
});
