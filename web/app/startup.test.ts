import { beforeEach, expect, it, vi } from "vitest";

const steps = vi.hoisted(() => [] as string[]);

vi.mock("react-dom/client", () => ({
  createRoot: (container: Element) => ({
    render: () => {
      steps.push(`render #${container.id}`);
      steps.push(`first opened stamped: ${localStorage.getItem("drovika_merchant_desktop_first_opened_at") !== null}`);
    },
  }),
}));

vi.mock("../core/api", async (importOriginal) => {
  const api = await importOriginal<typeof import("../core/api")>();
  return {
    ...api,
    installClientSteps: (...args: Parameters<typeof api.installClientSteps>) => {
      steps.push("api: client steps");
      api.installClientSteps(...args);
    },
    installRequestStep: (...args: Parameters<typeof api.installRequestStep>) => {
      steps.push(`api: ${args[0]} request step`);
      return api.installRequestStep(...args);
    },
    installResponseStep: (...args: Parameters<typeof api.installResponseStep>) => {
      steps.push(`api: ${args[0]} reply step`);
      return api.installResponseStep(...args);
    },
  };
});

beforeEach(() => {
  localStorage.clear();
  document.body.innerHTML = '<div id="root"></div>';
  const add = window.addEventListener.bind(window);
  vi.spyOn(window, "addEventListener").mockImplementation((type: string, ...rest: unknown[]) => {
    if (["storage", "error", "unhandledrejection"].includes(type)) steps.push(`listen ${type}`);
    return (add as (...a: unknown[]) => void)(type, ...rest);
  });
});

it("starts each page in order: environment, API steps, session listener, error hooks, render", async () => {
  await import("../main");
  expect(steps).toEqual([
    "listen storage", // environment: follows switches made in other windows
    "api: client steps",
    "api: pendingOrder request step",
    "api: pendingOrder reply step",
    "api: errorReporting reply step",
    "listen storage", // session store: follows the session of other windows
    "listen error",
    "listen unhandledrejection",
    "render #root",
    "first opened stamped: true",
  ]);
}, 30_000); // the first import of the whole page is slow on a loaded machine

it("marks the notification throttles and the error queues, and only those, as room for what must be stored", async () => {
  await import("../main");
  const { setItemMakingRoom } = await import("../core/storageRelief");
  const kept = ["drovika_merchant_desktop_pending_order:x", "drovika_merchant_desktop_language"];
  const freed = ["drovika_notification_a", "drovika_order_alert_b", "drovika_errors:production:Drovika"];
  const chunk = "x".repeat(800_000);
  for (const key of [...kept, ...freed]) localStorage.setItem(key, chunk);
  setItemMakingRoom("drovika_merchant_desktop_auth", "x".repeat(2_500_000));
  expect(freed.filter((key) => localStorage.getItem(key) !== null)).toEqual([]);
  expect(kept.filter((key) => localStorage.getItem(key) !== null)).toEqual(kept);
}, 30_000);
