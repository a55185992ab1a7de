// A stand-in for "orders/alerts" in page tests: every sound and notification is a recorded call.
import { vi } from "vitest";

export const startAlarm = vi.fn();
export const stopAlarm = vi.fn();
export const playAlertSound = vi.fn(async () => {});
export const showNotification = vi.fn(async (_title: string, _body: string) => {});
export const raiseOrderAlert = vi.fn(async (_title: string, _body: string) => {});
