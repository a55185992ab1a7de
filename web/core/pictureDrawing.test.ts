import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CopyAnswer, CopyRequest } from "./rasterCopy";

/** A worker as the page sees one: what it was sent, and a way to answer or fail. */
class FakeWorker {
  static started: FakeWorker[] = [];
  sent: CopyRequest[] = [];
  onmessage: ((event: { data: CopyAnswer }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(readonly url: URL) {
    FakeWorker.started.push(this);
  }
  postMessage(request: CopyRequest) {
    this.sent.push(request);
  }
  answer(answer: CopyAnswer) {
    this.onmessage?.({ data: answer });
  }
  fail() {
    this.onerror?.();
  }
}

const pngOf = (label: string) => new Blob([label], { type: "image/png" });
/** The sizes the page itself decoded files at. */
let decodedHere: { width: number; height: number }[] = [];

async function freshDrawing() {
  vi.resetModules();
  return import("./pictureDrawing");
}

beforeEach(() => {
  FakeWorker.started = [];
  decodedHere = [];
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal(
    "createImageBitmap",
    vi.fn(async (_file: Blob, options: { resizeWidth: number; resizeHeight: number }) => {
      decodedHere.push({ width: options.resizeWidth, height: options.resizeHeight });
      return { close: () => {} };
    }),
  );
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({ drawImage: () => {} } as unknown as CanvasRenderingContext2D);
  vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation(function (this: HTMLCanvasElement, done: BlobCallback) {
    done(pngOf(`page ${this.width}x${this.height}`));
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const text = (png: Blob | null) => png?.text();

/** The one worker the page started. */
function theWorker(): FakeWorker {
  expect(FakeWorker.started).toHaveLength(1);
  return FakeWorker.started[0]!;
}

/** The id of the `index`th copy the page asked `worker` for. */
const idOf = (worker: FakeWorker, index: number) => worker.sent[index]!.id;

describe("PNG copies of rasters", () => {
  it("are drawn by one worker, each answer reaching the copy it was asked for, and the page decodes nothing", async () => {
    const { rasterCopy } = await freshDrawing();
    const file = new Blob(["photo"], { type: "image/jpeg" });
    const first = rasterCopy(file, { width: 512, height: 384 });
    const second = rasterCopy(file, { width: 384, height: 512 });
    const worker = theWorker();
    expect(worker.sent.map(({ width, height, file: sent }) => [width, height, sent])).toEqual([
      [512, 384, file],
      [384, 512, file],
    ]);
    worker.answer({ id: idOf(worker, 1), png: pngOf("second") });
    worker.answer({ id: idOf(worker, 0), png: pngOf("first") });
    expect(await text(await first)).toBe("first");
    expect(await text(await second)).toBe("second");
    expect(decodedHere).toEqual([]);
  });

  it("that the worker did not draw are drawn in the page", async () => {
    const { rasterCopy } = await freshDrawing();
    const copy = rasterCopy(new Blob(["photo"]), { width: 300, height: 200 });
    const worker = theWorker();
    worker.answer({ id: idOf(worker, 0) });
    expect(await text(await copy)).toBe("page 300x200");
    expect(decodedHere).toEqual([{ width: 300, height: 200 }]);
  });

  it("are drawn in the page, those owed and those after, once the worker cannot run", async () => {
    const { rasterCopy } = await freshDrawing();
    const owed = rasterCopy(new Blob(["photo"]), { width: 40, height: 30 });
    const worker = theWorker();
    worker.fail();
    expect(await text(await owed)).toBe("page 40x30");
    expect(await text(await rasterCopy(new Blob(["photo"]), { width: 20, height: 10 }))).toBe("page 20x10");
    expect(theWorker()).toBe(worker);
    expect(worker.sent).toHaveLength(1);
  });

  it("are drawn in the page where no worker starts, and are none when the file does not decode", async () => {
    vi.stubGlobal(
      "Worker",
      class {
        constructor() {
          throw new Error("no workers here");
        }
      },
    );
    const { rasterCopy } = await freshDrawing();
    expect(await text(await rasterCopy(new Blob(["photo"]), { width: 64, height: 48 }))).toBe("page 64x48");
    vi.stubGlobal("createImageBitmap", async () => Promise.reject(new DOMException("undecodable", "InvalidStateError")));
    expect(await rasterCopy(new Blob(["not a picture"]), { width: 64, height: 48 })).toBeNull();
  });
});
