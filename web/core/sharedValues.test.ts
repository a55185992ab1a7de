import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  ACTIVE_COUNT_KEY,
  readActiveCount,
  readSelectedOrderId,
  SELECT_ORDER_KEY,
  writeActiveCount,
  writeSelectedOrder,
} from "./sharedValues";

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("active-order count", () => {
  it.each([
    ["nothing stored", null, 0],
    ["an empty object", "{}", 0],
    ["not JSON", "{count: 3", 0],
    ["JSON null", "null", 0],
    ["a bare number", "5", 0],
    ["an array", "[5]", 0],
    ["count null", '{"count":null,"updatedAt":1}', 0],
    ["count 0", '{"count":0,"updatedAt":1}', 0],
    ["count as text", '{"count":"4","updatedAt":1}', 0],
    ["count too large to be finite", '{"count":1e999,"updatedAt":1}', 0],
    ["count 3", '{"count":3,"updatedAt":1}', 3],
    ["count 12 without time", '{"count":12}', 12],
  ])("reads %s as %d", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(ACTIVE_COUNT_KEY, stored);
    expect(readActiveCount()).toBe(expected);
  });

  it("writes the count with the time of the write", () => {
    vi.useFakeTimers({ now: 1_700_000_000_123 });
    writeActiveCount(4);
    expect(JSON.parse(localStorage.getItem(ACTIVE_COUNT_KEY)!)).toEqual({ count: 4, updatedAt: 1_700_000_000_123 });
    expect(readActiveCount()).toBe(4);
  });

  it("a full storage fails the write to its caller", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => writeActiveCount(1)).toThrow("full");
  });
});

describe("selected order", () => {
  it.each([
    ["nothing stored", null, ""],
    ["not JSON", "o-1", ""],
    ["an empty object", "{}", ""],
    ["an empty id", '{"orderId":"","updatedAt":1}', ""],
    ["an id of another type", '{"orderId":42,"updatedAt":1}', ""],
    ["an id", '{"orderId":"665f1c","updatedAt":1}', "665f1c"],
  ])("reads %s as %j", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(SELECT_ORDER_KEY, stored);
    expect(readSelectedOrderId()).toBe(expected);
  });

  it("rewriting the same order changes the stored text", () => {
    vi.useFakeTimers({ now: 1_000 });
    writeSelectedOrder({ _id: "o-7" });
    const first = localStorage.getItem(SELECT_ORDER_KEY);
    vi.advanceTimersByTime(1);
    writeSelectedOrder({ _id: "o-7" });
    const second = localStorage.getItem(SELECT_ORDER_KEY);
    expect(first).not.toBe(second);
    expect(JSON.parse(second!)).toEqual({ orderId: "o-7", updatedAt: 1_001 });
    expect(readSelectedOrderId()).toBe("o-7");
  });
});
