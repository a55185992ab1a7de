// Preparing the stand-in back end's data from a test, as a tool would (no Origin header).
/** Signs the account in at the stand-in directly (no Origin, as a tool) and answers its token. */
export async function backendToken(backendUrl, { phone, password }) {
  const reply = await fetch(`${backendUrl}/api/auth/login`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ phone, password, role: "merchant", appVersion: {} }),
  });
  return (await reply.json()).token;
}

/**
 * Refuses the public orders waiting for the account, so that no page brings the active-orders
 * panel forward on its own while a test drives the windows.
 */
export async function refusePublicOrders(backendUrl, account) {
  const token = await backendToken(backendUrl, account);
  const headers = { authorization: `Bearer ${token}`, "content-type": "application/json" };
  const list = await (await fetch(`${backendUrl}/api/orders/merchant?active=true&limit=100`, { headers })).json();
  const waiting = list.data.filter((order) => order.source === "public_page" && order.status === "pending_merchant_acceptance");
  for (const order of waiting) {
    await fetch(`${backendUrl}/api/orders/${order._id}/merchant-response`, { method: "POST", headers, body: JSON.stringify({ accepted: false }) });
  }
  return waiting.length;
}

/** How many active orders the stand-in lists for the account, as the launcher's badge counts them. */
export async function activeOrderCount(backendUrl, account) {
  const token = await backendToken(backendUrl, account);
  const list = await (await fetch(`${backendUrl}/api/orders/merchant?active=true&limit=50`, { headers: { authorization: `Bearer ${token}` } })).json();
  return list.data.length;
}

/**
 * Calls one of the stand-in's test controls (`/__test<route>`): GET without a body, POST with
 * one. Answers the reply's JSON; a failed control throws with the stand-in's text.
 */
export async function standInControl(route, body, backendUrl = "http://127.0.0.1:47810") {
  const reply = await fetch(`${backendUrl}/__test${route}`, {
    method: body === undefined ? "GET" : "POST",
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!reply.ok) throw new Error(`${route}: ${reply.status} ${await reply.text()}`);
  return reply.json();
}
