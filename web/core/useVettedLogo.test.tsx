/// <reference types="node" />
import http from "node:http";
import type { AddressInfo } from "node:net";
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { BOMB_PNG, PNG } from "../test/logoFixtures";
import { LOGO_FETCH_BUDGET_MS, vettedLogo } from "./branding";
import { useVettedLogo } from "./useVettedLogo";


let server: http.Server;
let base = "";
const served: string[] = [];

beforeAll(async () => {
  server = http.createServer((request, response) => {
    served.push(request.url ?? "");
    const path = (request.url ?? "").split("?")[0] ?? "";
    const body = path === "/bomb.png" ? BOMB_PNG : path.endsWith(".png") ? PNG : null;
    if (!body) return response.writeHead(404).end();
    response.writeHead(200, { "content-type": "image/png" }).end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

let unique = 0;
const fresh = (name: string) => `${base}/${name}?${(unique += 1)}`;
const settled = async (logoUrl: string) => {
  await act(async () => {
    await vettedLogo(logoUrl).catch(() => null);
  });
};

describe("useVettedLogo", () => {
  it("a small PNG shows as its vetted data URL; nothing shows before it is ready", async () => {
    const logoUrl = fresh("logo.png");
    const { result } = renderHook(() => useVettedLogo(logoUrl));
    expect(result.current).toBeUndefined();
    await waitFor(() => expect(result.current).toBe(`data:image/png;base64,${PNG.toString("base64")}`));
  });

  it.each([
    ["a PNG too large to decode", "bomb.png"],
    ["a missing image", "missing.gif"],
  ])("%s gives the default logo", async (_name, file) => {
    const logoUrl = fresh(file);
    const { result } = renderHook(() => useVettedLogo(logoUrl));
    await settled(logoUrl);
    expect(served).toContain(new URL(logoUrl).pathname + new URL(logoUrl).search);
    expect(result.current).toBeUndefined();
  });

  it("a logo that does not arrive within the budget gives the default logo and is fetched again later", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const aborted: string[] = [];
    vi.stubGlobal("fetch", (url: string, init?: RequestInit) => {
      return new Promise((_resolve, reject) => {
        init?.signal?.addEventListener("abort", () => {
          aborted.push(url);
          reject(new DOMException("aborted", "AbortError"));
        });
      });
    });
    const logoUrl = fresh("slow.png");
    const { result, unmount } = renderHook(() => useVettedLogo(logoUrl));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(LOGO_FETCH_BUDGET_MS);
    });
    expect(aborted).toEqual([logoUrl]);
    expect(result.current).toBeUndefined();
    unmount();
    renderHook(() => useVettedLogo(logoUrl));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(LOGO_FETCH_BUDGET_MS);
    });
    expect(aborted).toEqual([logoUrl, logoUrl]);
  });

  it("every place showing a logo shares one vetting, and at most two logos are kept", async () => {
    const [first, second, third] = [fresh("a.png"), fresh("b.png"), fresh("c.png")];
    const times = (logoUrl: string) => served.filter((url) => `${base}${url}` === logoUrl).length;
    const header = renderHook(() => useVettedLogo(first));
    const about = renderHook(() => useVettedLogo(first));
    await waitFor(() => expect(about.result.current).toMatch(/^data:image\/png;base64,/));
    expect(header.result.current).toBe(about.result.current);
    expect(times(first)).toBe(1);
    // Shown again right away, without the default logo in between.
    expect(renderHook(() => useVettedLogo(first)).result.current).toBe(about.result.current);
    await settled(second);
    await settled(third);
    await settled(first);
    expect(times(first)).toBe(2);
  });
});
