import { act, render, screen } from "@testing-library/react";
import { I18nProvider } from "../core/i18n";
import { TRANSLATIONS } from "../core/translations";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { UpdateStatusBanner } from "./UpdateStatusBanner";
import { downloadPercent, runUpdateFlow, updateStatusText, type UpdateState } from "./updateFlow";

const CHECK = "plugin:updater|check";
const INSTALL = "plugin:updater|download_and_install";
const RESTART = "plugin:process|restart";

/** A shell whose updater offers 0.3.0 and downloads in the given chunks. */
function offering(shell: FakeShell, contentLength: number | undefined, chunks: number[]): FakeShell {
  return shell.answer(CHECK, { version: "0.3.0", currentVersion: "0.2.1" }).answer(INSTALL, async () => {
    shell.emit("update-download-progress", { event: "Started", data: contentLength === undefined ? {} : { contentLength } });
    for (const chunkLength of chunks) shell.emit("update-download-progress", { event: "Progress", data: { chunkLength } });
    shell.emit("update-download-progress", { event: "Finished" });
    return null;
  });
}

async function recordedStates(): Promise<UpdateState[]> {
  const states: UpdateState[] = [];
  await runUpdateFlow((state) => states.push(state));
  return states;
}

describe("runUpdateFlow", () => {
  it("checks with the 30000 ms time-out, downloads 300/300/400 of 1000 bytes as 0, 30, 60, 100 %, installs and restarts", async () => {
    const shell = offering(installFakeShell("main"), 1000, [300, 300, 400]);
    const states = await recordedStates();
    expect(states).toEqual([
      { status: "checking" },
      { status: "available", version: "0.3.0" },
      { status: "downloading", version: "0.3.0", progress: 0 },
      { status: "downloading", version: "0.3.0", progress: 30 },
      { status: "downloading", version: "0.3.0", progress: 60 },
      { status: "downloading", version: "0.3.0", progress: 100 },
      { status: "installing", version: "0.3.0" },
      { status: "installed", version: "0.3.0" },
    ]);
    expect(shell.callsOf(CHECK)).toEqual([{ cmd: CHECK, args: { timeout: 30000 } }]);
    expect(shell.commandNames().filter((name) => name.startsWith("plugin:updater") || name === RESTART)).toEqual([CHECK, INSTALL, RESTART]);
    expect(shell.listenerCount("update-download-progress")).toBe(0);
  });

  it.each([
    ["no size announced: 0 % at the start, then no percentage", undefined, [300, 300], [0, null, null]],
    ["a size of 0 counts as unknown", 0, [10], [0, null]],
    ["a chunk total above the size stays at 100 %", 500, [400, 400, 400], [0, 80, 100, 100]],
    ["halves round upwards", 8, [1, 2], [0, 13, 38]],
    ["halves round upwards where floating point misses them", 40, [23], [0, 58]],
    ["a negative chunk counts as nothing", 40, [10, -30, 10], [0, 25, 25, 50]],
  ])("%s", async (_name, contentLength, chunks, percents) => {
    offering(installFakeShell("main"), contentLength, chunks);
    const states = await recordedStates();
    expect(states.filter((s) => s.status === "downloading").map((s) => s.progress)).toEqual(percents);
  });

  it("without a newer version it goes back to idle and downloads nothing", async () => {
    const shell = installFakeShell("main").answer(CHECK, null);
    expect(await recordedStates()).toEqual([{ status: "checking" }, { status: "idle" }]);
    expect(shell.callsOf(INSTALL)).toEqual([]);
  });

  it.each([
    ["the check fails", (s: FakeShell) => offering(s, 10, [10]).fail(CHECK, "timed out"), [{ status: "checking" }, { status: "failed" }]],
    ["the offer carries no version", (s: FakeShell) => s.answer(CHECK, { notes: "x" }), [{ status: "checking" }, { status: "failed" }]],
    ["the download is refused", (s: FakeShell) => offering(s, 10, [10]).fail(INSTALL, "bad signature"), [{ status: "checking" }, { status: "available", version: "0.3.0" }, { status: "failed" }]],
  ])("%s: failed, and nothing after it", async (_name, arrange, expected) => {
    const shell = arrange(installFakeShell("main"));
    expect(await recordedStates()).toEqual(expected);
    expect(shell.callsOf(RESTART)).toEqual([]);
  });

  it("a failed restart ends in failed after installed", async () => {
    offering(installFakeShell("main"), 10, [10]).fail(RESTART, "cannot start");
    expect((await recordedStates()).slice(-2)).toEqual([{ status: "installed", version: "0.3.0" }, { status: "failed" }]);
  });

  it("states only move forward: a late progress event after the download finished is dropped", async () => {
    const shell = installFakeShell("main");
    shell.answer(CHECK, { version: "0.3.0" }).answer(INSTALL, async () => {
      shell.emit("update-download-progress", { event: "Started", data: { contentLength: 10 } });
      shell.emit("update-download-progress", { event: "Finished" });
      shell.emit("update-download-progress", { event: "Progress", data: { chunkLength: 5 } });
      shell.emit("update-download-progress", { event: "Progress", data: "junk" });
      return null;
    });
    expect((await recordedStates()).map((s) => s.status)).toEqual(["checking", "available", "downloading", "installing", "installed"]);
  });

  it("outside the shell does nothing", async () => {
    expect(await recordedStates()).toEqual([]);
  });
});

describe("updateStatusText", () => {
  it("gives each state its text, the version and the percentage only while downloading", () => {
    const fr = TRANSLATIONS.fr;
    expect(updateStatusText({ status: "idle" }, fr)).toEqual({ message: null, progress: null });
    expect(updateStatusText({ status: "downloading", version: "0.3.0", progress: 42 }, fr)).toEqual({
      message: "Téléchargement de la mise à jour 0.3.0",
      progress: 42,
    });
    expect(updateStatusText({ status: "downloading", version: "0.3.0", progress: null }, fr).progress).toBeNull();
    expect(updateStatusText({ status: "available", version: "0.3.0" }, TRANSLATIONS.ar).message).toBe("يتوفر إصدار جديد 0.3.0.");
    expect(updateStatusText({ status: "failed", progress: 50 }, fr)).toEqual({ message: "Mise à jour impossible pour le moment.", progress: null });
  });

  it.each([
    [1, 3, 33],
    [2, 3, 67],
    [23, 40, 58],
    [29, 200, 15],
    [1, 8, 13],
    [3, 8, 38],
    [5, 8, 63],
    [7, 8, 88],
    [1, 200, 1],
    [199, 200, 100],
    [99, 200, 50],
    [101, 200, 51],
    [134_217_727, 268_435_456, 50],
    [0, 40, 0],
    [40, 40, 100],
    [41, 40, 100],
    [-5, 40, 0],
    [5, 0, null],
    [5, -1, null],
    [5, undefined, null],
    [0.5, 1, 50],
  ])("%s of %s bytes is %s %%", (downloaded, total, percent) => {
    expect(downloadPercent(downloaded, total)).toBe(percent);
  });

  it("every share of a 200-byte download rounds its half upwards", () => {
    for (let downloaded = 0; downloaded <= 200; downloaded += 1) {
      const tenths = downloaded * 5; // 100 * d / 200, in tenths of a percent
      expect(downloadPercent(downloaded, 200)).toBe(Math.floor((tenths + 5) / 10));
    }
  });
});

describe("UpdateStatusBanner", () => {
  it("walks through the states with its spinner and percentage, then asks for the restart", async () => {
    const shell = installFakeShell("main");
    let finishDownload!: () => void;
    shell.answer(CHECK, { version: "0.3.0" }).answer(INSTALL, () => new Promise<null>((resolve) => {
      finishDownload = () => resolve(null);
    }));
    const { container } = render(<I18nProvider><UpdateStatusBanner /></I18nProvider>);
    await act(async () => {});
    expect(screen.getByText("Nouvelle version 0.3.0 disponible.")).toBeTruthy();
    act(() => shell.emit("update-download-progress", { event: "Started", data: { contentLength: 1000 } }));
    act(() => shell.emit("update-download-progress", { event: "Progress", data: { chunkLength: 300 } }));
    const banner = container.querySelector(".update-status")!;
    expect(banner.className).toBe("update-status");
    expect(banner.querySelector(".mini-spinner")).toBeTruthy();
    expect(banner.textContent).toBe("Téléchargement de la mise à jour 0.3.030%");
    expect(banner.querySelector("strong")!.textContent).toBe("30%");
    act(() => shell.emit("update-download-progress", { event: "Finished" }));
    expect(banner.textContent).toBe("Installation de la mise à jour...");
    await act(async () => finishDownload());
    expect(container.querySelector(".update-status")!.textContent).toBe("Mise à jour installée. Redémarrage...");
    expect(shell.callsOf(RESTART)).toHaveLength(1);
    expect(shell.callsOf(CHECK)).toHaveLength(1);
  });

  it("shows the failed banner without the error's text, and hides itself when there is nothing new", async () => {
    installFakeShell("main").fail(CHECK, "certificate refused");
    const { container, unmount } = render(<I18nProvider><UpdateStatusBanner /></I18nProvider>);
    await act(async () => {});
    expect(container.querySelector(".update-status.failed")!.textContent).toBe("Mise à jour impossible pour le moment.");
    expect(container.textContent).not.toContain("certificate");
    unmount();

    installFakeShell("main").answer(CHECK, null);
    const quiet = render(<I18nProvider><UpdateStatusBanner /></I18nProvider>);
    await act(async () => {});
    expect(quiet.container.querySelector(".update-status")).toBeNull();
  });
});
