// Helpers of the tests that drive the merchant's pages in the shell: signing in through the
// form, and a picture of one window.
import { execFile } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

/** A page script (for `evalIn`) that fills the sign-in form and submits it. */
export function signInScript({ phone, password }) {
  return `
    const set = (input, value) => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    };
    const [phone, password] = document.querySelectorAll("input.credential-input");
    set(phone, ${JSON.stringify(phone)});
    set(password, ${JSON.stringify(password)});
    await new Promise((resolve) => setTimeout(resolve, 50));
    document.querySelector("form.form button.primary").click();
    return true;`;
}

/** Lets the window paint, then crops its frame out of a picture of the whole screen. */
export async function screenshotWindow(shell, label, file) {
  await shell.evalIn(label, "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;");
  await new Promise((resolve) => setTimeout(resolve, 500));
  const { outer } = await shell.window(label);
  const folder = mkdtempSync(path.join(tmpdir(), "drovika-shot-"));
  try {
    const whole = path.join(folder, "screen.png");
    await shell.session.screenshot(whole);
    const crop = `${outer.width}x${outer.height}+${Math.max(0, outer.x)}+${Math.max(0, outer.y)}`;
    await run("convert", [whole, "-crop", crop, "+repage", file]);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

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
