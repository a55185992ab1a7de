// The built pages as the desktop windows run them, in Chromium: a stand-in page interface before
// any page script, and what a page holds after a forced garbage collection.

/**
 * Init script: a page interface like the shell's for the window named in the URL, answering
 * every command with null (notifications permitted) and counting the notifications handed to it.
 */
export function standInShell() {
  const label = new URLSearchParams(location.search).get("window") || "main";
  window.__notifyCalls = 0;
  window.__drovikaShell = {
    label,
    invoke: async (cmd) => {
      if (cmd === "plugin:notification|notify") window.__notifyCalls += 1;
      return cmd === "plugin:notification|is_permission_granted" ? true : null;
    },
    listen: async () => async () => {},
  };
}

/**
 * After two forced collections: the JS heap in use (kB), the documents, DOM nodes and JS event
 * listeners the page holds, and the order cards it shows. `cdp` is the page's CDP session with
 * HeapProfiler enabled.
 */
export async function pageHoldings(page, cdp) {
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  const counters = await cdp.send("Memory.getDOMCounters");
  const cards = await page.evaluate(() => document.querySelectorAll(".order-card").length);
  return { heapKb: Math.round(usedSize / 1024), ...counters, cards };
}
