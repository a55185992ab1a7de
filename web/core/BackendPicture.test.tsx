import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

// Each picture settles when the test says so.
const pending = new Map<string, (source: string | null) => void>();
const settled = new Map<string, string | null>();
vi.mock("./pictures", () => ({
  pictureSource: (url: string) =>
    new Promise<string | null>((resolve) => {
      pending.set(url, (source) => {
        settled.set(url, source);
        resolve(source);
      });
    }),
  settledPicture: (url: string) => settled.get(url),
}));

import { BackendPicture } from "./BackendPicture";

afterEach(() => {
  cleanup();
  pending.clear();
  settled.clear();
});

const place = (url: string | undefined) => (
  <div data-testid="place">
    <BackendPicture url={url} className="merchant-logo" alt="" fallback={<img className="header-logo" src="/default.png" alt="" />} />
  </div>
);

/** The place's one element, as "tag.class src". */
function shown(container: HTMLElement): string {
  const element = container.querySelector('[data-testid="place"] > *')!;
  return `${element.localName}.${element.className.replace(/ /g, ".")} ${element.getAttribute("src") ?? ""}`.trim();
}

async function settle(url: string, source: string | null) {
  await act(async () => pending.get(url)!(source));
}

describe("BackendPicture", () => {
  it("keeps its place empty while the picture settles, then shows it; a picture it may not show gives the fallback", async () => {
    const view = render(place("https://cdn/a.png"));
    expect(shown(view.container)).toBe("span.merchant-logo.picture-pending");
    await settle("https://cdn/a.png", "https://cdn/a.png");
    expect(shown(view.container)).toBe("img.merchant-logo https://cdn/a.png");
    view.rerender(place("https://cdn/b.svg"));
    expect(shown(view.container)).toContain("picture-pending");
    await settle("https://cdn/b.svg", null);
    expect(shown(view.container)).toBe("img.header-logo /default.png");
  });

  it("without a URL shows the fallback at once; a picture already settled shows without an empty frame", () => {
    expect(shown(render(place(undefined)).container)).toContain("header-logo");
    cleanup();
    settled.set("https://cdn/c.png", "https://cdn/c.png");
    expect(shown(render(place("https://cdn/c.png")).container)).toBe("img.merchant-logo https://cdn/c.png");
    expect(pending.has("https://cdn/c.png")).toBe(false);
  });

  it.each([
    ["already settled when its place appears", true],
    ["settled while its place waits", false],
  ])("a picture %s stays shown after the page's store of settled pictures dropped it", async (_name, early) => {
    const url = "https://cdn/logo.png";
    if (early) settled.set(url, url);
    const view = render(place(url));
    if (!early) await settle(url, url);
    // Many other pictures settled since: this one is no longer kept.
    settled.delete(url);
    view.rerender(place(url));
    expect(shown(view.container)).toBe(`img.merchant-logo ${url}`);
  });

  it("a picture that settles after its place changed to another is not shown there", async () => {
    const view = render(place("https://cdn/old.png"));
    view.rerender(place("https://cdn/new.png"));
    await settle("https://cdn/old.png", "https://cdn/old.png");
    expect(shown(view.container)).toContain("picture-pending");
    await settle("https://cdn/new.png", "https://cdn/new.png");
    expect(shown(view.container)).toBe("img.merchant-logo https://cdn/new.png");
  });
});
