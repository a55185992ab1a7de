import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

// Each picture settles when the test says so, as a 64 x 32 picture the page read, shown from
// `source`; one whose source starts with "host:" is loaded from a host that does not allow reading.
type Shown = { src: string; width: number; height: number; file?: Blob } | null;
const pending = new Map<string, (source: string | null | Error) => void>();
const settled = new Map<string, Shown>();
const holds = new Map<string, number>();
const shownAs = (source: string | null): Shown => {
  if (source === null) return null;
  const shown = { src: source.replace(/^host:/, ""), width: 64, height: 32 };
  return source.startsWith("host:") ? shown : { ...shown, file: new Blob() };
};
vi.mock("./pictures", async (original) => ({
  withinPixels: (await original<typeof import("./pictures")>()).withinPixels,
  pictureFor: (url: string) =>
    new Promise<Shown>((resolve, reject) => {
      pending.set(url, (source) => {
        if (source instanceof Error) return reject(source);
        settled.set(url, shownAs(source));
        resolve(shownAs(source));
      });
    }),
  settledPicture: (url: string) => settled.get(url),
  holdPicture: (url: string) => {
    holds.set(url, (holds.get(url) ?? 0) + 1);
    return () => holds.set(url, holds.get(url)! - 1);
  },
}));

import { BackendPicture } from "./BackendPicture";
import { PICTURE_BOUNDS } from "./pictureBounds";

afterEach(() => {
  cleanup();
  pending.clear();
  settled.clear();
  holds.clear();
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

async function settle(url: string, source: string | null | Error) {
  await act(async () => pending.get(url)!(source));
}

describe("BackendPicture", () => {
  it("holds the fallback's shape unseen while the picture settles, then shows it at its own size; a picture it may not show gives the fallback", async () => {
    const view = render(place("https://cdn/a.png"));
    expect(shown(view.container)).toBe("span.picture-pending.default-shape");
    expect(view.container.querySelector(".default-shape > img")!.className).toBe("header-logo");
    await settle("https://cdn/a.png", "https://cdn/a.png");
    expect(shown(view.container)).toBe("img.merchant-logo https://cdn/a.png");
    const image = view.container.querySelector("img")!;
    expect([image.getAttribute("width"), image.getAttribute("height")]).toEqual(["64", "32"]);
    view.rerender(place("https://cdn/b.svg"));
    expect(shown(view.container)).toContain("picture-pending");
    await settle("https://cdn/b.svg", null);
    expect(shown(view.container)).toBe("img.header-logo /default.png");
  });

  it("without a URL shows the fallback at once; a picture already settled shows without an empty frame", () => {
    expect(shown(render(place(undefined)).container)).toContain("header-logo");
    cleanup();
    settled.set("https://cdn/c.png", shownAs("https://cdn/c.png"));
    expect(shown(render(place("https://cdn/c.png")).container)).toBe("img.merchant-logo https://cdn/c.png");
    expect(pending.has("https://cdn/c.png")).toBe(false);
  });

  it.each([
    ["already settled when its place appears", true],
    ["settled while its place waits", false],
  ])("a picture %s stays shown after the page's store of settled pictures dropped it", async (_name, early) => {
    const url = "https://cdn/logo.png";
    if (early) settled.set(url, shownAs(url));
    const view = render(place(url));
    if (!early) await settle(url, url);
    // Many other pictures settled since: this one is no longer kept.
    settled.delete(url);
    view.rerender(place(url));
    expect(shown(view.container)).toBe(`img.merchant-logo ${url}`);
  });

  it("a picture that could not be settled now gives the fallback", async () => {
    const view = render(place("https://cdn/far.png"));
    await settle("https://cdn/far.png", new Error("not in time"));
    expect(shown(view.container)).toBe("img.header-logo /default.png");
  });

  it("a place without a fallback holds an empty box of its own class, and nothing once the picture may not be shown", async () => {
    const view = render(<BackendPicture url="https://cdn/d.png" className="driver-avatar" alt="" fallback={null} />);
    expect(view.container.innerHTML).toBe('<span class="driver-avatar picture-pending" aria-hidden="true"></span>');
    await settle("https://cdn/d.png", null);
    expect(view.container.innerHTML).toBe("");
  });

  it("holds its picture while it shows it, and lets it go when it changes to another or goes", async () => {
    const view = render(place("https://cdn/one.png"));
    expect(Object.fromEntries(holds)).toEqual({ "https://cdn/one.png": 1 });
    view.rerender(place("https://cdn/two.png"));
    expect(Object.fromEntries(holds)).toEqual({ "https://cdn/one.png": 0, "https://cdn/two.png": 1 });
    view.unmount();
    expect(holds.get("https://cdn/two.png")).toBe(0);
  });

  describe("of a host that does not allow reading", () => {
    /** The place's own image element loads, declaring `width` x `height` (jsdom loads nothing itself). */
    const loads = (container: HTMLElement, width: number, height: number) => {
      const image = container.querySelector<HTMLImageElement>("img.picture-checking")!;
      Object.defineProperties(image, { naturalWidth: { value: width }, naturalHeight: { value: height } });
      fireEvent.load(image);
    };
    const classes = (container: HTMLElement) => [...container.querySelectorAll('[data-testid="place"] > *')].map((element) => element.className);

    it.each([
      ["within the bound shows", 4032, 3024, ["merchant-logo"]],
      ["of 20,000 x 20,000 gives the fallback", 20000, 20000, ["header-logo"]],
    ])("its own load, unseen until measured, %s", async (_name, width, height, shown) => {
      const view = render(place("https://cdn/photo.png"));
      await settle("https://cdn/photo.png", "host:https://cdn/photo.png");
      expect(classes(view.container)).toEqual(["merchant-logo picture-checking", "picture-pending default-shape"]);
      loads(view.container, width, height);
      expect(classes(view.container)).toEqual(shown);
      if (shown[0] === "merchant-logo") expect(view.container.querySelector("img")!.getAttribute("src")).toBe("https://cdn/photo.png");
    });

    it("a load that fails or does not end within the budget gives the fallback", async () => {
      const view = render(place("https://cdn/a.png"));
      await settle("https://cdn/a.png", "host:https://cdn/a.png");
      fireEvent.error(view.container.querySelector("img.picture-checking")!);
      expect(classes(view.container)).toEqual(["header-logo"]);
      cleanup();
      vi.useFakeTimers();
      try {
        const slow = render(place("https://cdn/a.png"));
        act(() => vi.advanceTimersByTime(PICTURE_BOUNDS.budgetMs - 1));
        expect(classes(slow.container)).toContain("merchant-logo picture-checking");
        act(() => vi.advanceTimersByTime(1));
        expect(classes(slow.container)).toEqual(["header-logo"]);
      } finally {
        vi.useRealTimers();
      }
    });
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
