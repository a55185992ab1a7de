/// <reference types="node" />
// The layering of the pages, read from their imports: core is the base and imports no feature
// and not the composition; core's modules import each other without cycles; the raw realtime
// socket stays with the start-up, screens subscribe through subscribeRealtime.
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";

const WEB = path.resolve(__dirname, "..");

function sources(folder: string): string[] {
  return readdirSync(path.join(WEB, folder), { recursive: true, encoding: "utf8" })
    .filter((file) => /\.tsx?$/.test(file) && !/\.test\.tsx?$/.test(file))
    .map((file) => path.join(WEB, folder, file));
}

/** Imports that bring values (type-only imports leave nothing at run time). */
function valueImports(file: string): string[] {
  const text = readFileSync(file, "utf8");
  return [...text.matchAll(/^import\s+(?!type\s)[^;]*?from\s+"([^"]+)"/gms)].map((match) => match[1]!);
}

function resolved(file: string, specifier: string): string {
  const target = path.resolve(path.dirname(file), specifier);
  for (const ending of ["", ".ts", ".tsx"]) {
    const candidate = target + ending;
    if (sources(path.relative(WEB, path.dirname(candidate))).includes(candidate)) return candidate;
  }
  return target;
}

const relative = (file: string) => path.relative(WEB, file);

describe("layers", () => {
  it("core imports nothing from the features or the composition", () => {
    const reaching = sources("core").flatMap((file) =>
      valueImports(file)
        .filter((specifier) => specifier.startsWith("."))
        .map((specifier) => relative(resolved(file, specifier)))
        .filter((target) => /^(orders|desk|app)\//.test(target))
        .map((target) => `${relative(file)} -> ${target}`),
    );
    expect(reaching).toEqual([]);
  });

  it("core's modules import each other without cycles", () => {
    const graph = new Map(
      sources("core").map((file) => [
        file,
        valueImports(file).filter((s) => s.startsWith(".")).map((s) => resolved(file, s)),
      ]),
    );
    const cycles: string[] = [];
    const done = new Set<string>();
    const visit = (file: string, trail: string[]) => {
      if (trail.includes(file)) {
        cycles.push([...trail.slice(trail.indexOf(file)), file].map(relative).join(" -> "));
        return;
      }
      if (done.has(file)) return;
      for (const next of graph.get(file) ?? []) visit(next, [...trail, file]);
      done.add(file);
    };
    for (const file of graph.keys()) visit(file, []);
    expect(cycles).toEqual([]);
  });

  it("only the start-up holds the raw socket; screens use subscribeRealtime", () => {
    const raw = ["core", "orders", "desk", "app"].flatMap(sources).filter((file) => {
      const text = readFileSync(file, "utf8");
      const rawSocket = /\b(getRealtimeSocket|disconnectRealtime)\b/.test(text) || text.includes('"socket.io-client"');
      return rawSocket && !file.endsWith(path.join("core", "realtime.ts"));
    });
    expect(raw.map(relative)).toEqual(["app/useAppBootstrap.ts"]);
  });
});
