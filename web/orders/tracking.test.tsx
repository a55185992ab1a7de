import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { I18nProvider } from "../core/i18n";
import { TrackingPanel } from "./TrackingPanel";
import { digitsOnly, shareMessage, shareTrackingLink, trackingLink, whatsAppLink } from "./tracking";

const BASE = "https://suivi.example";
const WA = "https://chat.example";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("tracking link", () => {
  it.each([
    ["a plain token", "abc123", undefined, `${BASE}/track/abc123`],
    ["a token with / and +", "a/b+c=d", undefined, `${BASE}/track/a%2Fb%2Bc%3Dd`],
    ["the marks left as they are", "-_.!~*'()", undefined, `${BASE}/track/-_.!~*'()`],
    ["non-ASCII as UTF-8 bytes", "é é", undefined, `${BASE}/track/%C3%A9%20%C3%A9`],
    ["a base with a trailing /", "t1", `${BASE}/`, `${BASE}/track/t1`],
    ["no token", undefined, undefined, ""],
    ["an empty token", "", undefined, ""],
  ])("%s", (_name, token, base, expected) => {
    expect(trackingLink({ publicTrackingToken: token }, base ?? BASE)).toBe(expected);
  });

  // Resolved as a browser would: every link stays one segment under /track/.
  it.each([
    ["..", ""],
    [".", ""],
    ["...", "/track/..."],
    ["../..", "/track/..%2F.."],
    ["..\\admin", "/track/..%5Cadmin"],
    ["%2E%2E", "/track/%252E%252E"],
    [".%2e", "/track/.%252e"],
    ["a/../../b", "/track/a%2F..%2F..%2Fb"],
    ["?x=1#y", "/track/%3Fx%3D1%23y"],
    ["//evil.example", "/track/%2F%2Fevil.example"],
  ])("the token %j stays under /track/", (token, path) => {
    const link = trackingLink({ publicTrackingToken: token }, BASE);
    if (path === "") {
      expect(link).toBe("");
      return;
    }
    const url = new URL(link);
    expect([url.origin, url.pathname, url.search, url.hash]).toEqual([BASE, path, "", ""]);
  });

  it("share text is French in every language", () => {
    expect(shareMessage("DRV-1001", "https://x/track/t")).toBe("Votre commande Drovika DRV-1001: https://x/track/t");
  });
});

describe("WhatsApp link", () => {
  const text = encodeURIComponent("Votre commande Drovika DRV-7: https://x/track/t");
  it.each([
    ["8 digits with spaces", "22 333 444", `${WA}/21622333444?text=${text}`],
    ["11 digits already with 216", "21622333444", `${WA}/21622333444?text=${text}`],
    ["a plus sign and spaces", "+216 22 333 444", `${WA}/21622333444?text=${text}`],
    ["7 digits", "2233344", `${WA}/2233344?text=${text}`],
    ["9 digits", "223334445", `${WA}/223334445?text=${text}`],
    ["no phone", undefined, `${WA}/?text=${text}`],
    ["a phone without digits", "n/a", `${WA}/?text=${text}`],
  ])("%s", (_name, phone, expected) => {
    expect(whatsAppLink("DRV-7", "https://x/track/t", phone, WA)).toBe(expected);
  });

  it("digitsOnly keeps the digits 0 to 9 only", () => {
    // Arabic-Indic digits are not 0 to 9: WhatsApp would not read them.
    expect(digitsOnly("+216 (22) 33-44٤5")).toBe("2162233445");
    expect(digitsOnly("")).toBe("");
  });
});

describe("sharing", () => {
  const order = { reference: "DRV-9", publicTrackingToken: "tok/1" };

  it("uses the share sheet when the page has one, with title, text and URL", async () => {
    const share = vi.fn(async () => {});
    const writeText = vi.fn(async () => {});
    await shareTrackingLink(order, { share, clipboard: { writeText } } as unknown as Navigator);
    const link = trackingLink(order);
    expect(share).toHaveBeenCalledWith({ title: "DRV-9", text: shareMessage("DRV-9", link), url: link });
    expect(writeText).not.toHaveBeenCalled();
  });

  it("puts the whole share text on the clipboard without a share sheet", async () => {
    const writeText = vi.fn(async () => {});
    await shareTrackingLink(order, { clipboard: { writeText } } as unknown as Navigator);
    expect(writeText).toHaveBeenCalledWith(shareMessage("DRV-9", trackingLink(order)));
  });

  it.each([
    ["a dismissed share sheet", { share: async () => Promise.reject(new DOMException("x", "AbortError")) }],
    ["a refused clipboard", { clipboard: { writeText: async () => Promise.reject(new Error("denied")) } }],
    ["no clipboard at all", {}],
  ])("ignores %s", async (_name, nav) => {
    await expect(shareTrackingLink(order, nav as unknown as Navigator)).resolves.toBeUndefined();
  });

  it("does nothing for an order without a token", async () => {
    const share = vi.fn(async () => {});
    await shareTrackingLink({ reference: "DRV-9" }, { share } as unknown as Navigator);
    expect(share).not.toHaveBeenCalled();
  });
});

describe("TrackingPanel", () => {
  const order = { reference: "DRV-5", publicTrackingToken: "t+5", thirdParty: { phone: "22 111 222" } };

  function renderPanel(props: Parameters<typeof TrackingPanel>[0] = { order }) {
    return render(
      <I18nProvider>
        <TrackingPanel {...props} />
      </I18nProvider>,
    );
  }

  it("shows nothing without a tracking link", () => {
    const { container } = renderPanel({ order: { reference: "DRV-5" } });
    expect(container.innerHTML).toBe("");
  });

  it("shows the link, the share and copy buttons and both links opening outside", () => {
    const { container } = renderPanel();
    const link = trackingLink(order);
    expect(container.querySelector(".tracking-panel code")?.textContent).toBe(link);
    expect(screen.getByText("Partager le suivi")).toBeTruthy();
    expect(screen.getByText("Lien public pour le client ou un tiers.")).toBeTruthy();
    const actions = [...container.querySelectorAll(".tracking-actions > *")];
    expect(actions.map((element) => [element.tagName, element.textContent?.trim()])).toEqual([
      ["BUTTON", "Partager"],
      ["BUTTON", "Copier"],
      ["A", "Ouvrir"],
      ["A", "WhatsApp"],
    ]);
    const [, , open, whatsApp] = actions as HTMLAnchorElement[];
    expect(open!.getAttribute("href")).toBe(link);
    expect(whatsApp!.getAttribute("href")).toBe(whatsAppLink("DRV-5", link, "22 111 222"));
    for (const anchor of [open!, whatsApp!]) {
      expect(anchor.target).toBe("_blank");
      expect(anchor.rel).toBe("noreferrer");
    }
  });

  it("copy puts the bare link on the clipboard and reads Copié for 1600 ms", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    renderPanel();
    await act(async () => fireEvent.click(screen.getByText("Copier")));
    expect(writeText).toHaveBeenCalledWith(trackingLink(order));
    expect(screen.getByText("Copié")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1599));
    expect(screen.getByText("Copié")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByText("Copier")).toBeTruthy();
  });

  it("a refused clipboard still shows Copié and raises nothing", async () => {
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText: async () => Promise.reject(new Error("no")) } });
    renderPanel();
    await act(async () => fireEvent.click(screen.getByText("Copier")));
    expect(screen.getByText("Copié")).toBeTruthy();
  });
});
