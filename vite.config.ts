import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The system and processor the shell is built for, named as the about dialog shows them.
const PROCESSOR_NAMES: Record<string, string> = { x64: "x86_64", arm64: "aarch64", ia32: "x86" };
const buildPlatform = `${process.platform}-${PROCESSOR_NAMES[process.arch] ?? process.arch}`;

// Back-end and outside addresses are build settings: read from the environment at build time.
const buildSettings = {
  DROVIKA_PRODUCTION_API_URL: "https://api.drovika.tn",
  DROVIKA_STAGING_API_URL: "https://staging-api.drovika.tn",
  DROVIKA_PUBLIC_SITE_URL: "https://drovika.tn",
  DROVIKA_DEFAULT_SUPPORT_PHONE: "+21670000000",
  DROVIKA_WHATSAPP_URL: "https://wa.me",
  DROVIKA_BUILD_PLATFORM: buildPlatform,
};

const defined = Object.fromEntries(
  Object.entries(buildSettings).map(([name, fallback]) => [
    `import.meta.env.${name}`,
    JSON.stringify(process.env[name] || fallback),
  ]),
);

export default defineConfig({
  root: "web",
  base: "./",
  plugins: [react()],
  define: defined,
  server: { port: 5174, strictPort: true },
  build: { outDir: "../dist", emptyOutDir: true },
  test: {
    root: ".",
    environment: "jsdom",
    globals: true,
    include: ["web/**/*.test.{ts,tsx}", "tools/**/*.test.{ts,mjs}"],
    setupFiles: ["web/test/setup.ts"],
    passWithNoTests: true,
    // A worker's start (mostly loading jsdom) must answer within Vitest's fixed 60 s. On the 8
    // cores, four workers set up jsdom in 1.7 s (2.7 s at most) and run everything in 42 s where
    // the default seven take 4.2 s (8.1 s) and 60 s; under 16 busy loops 8 s (14 s) against 9 s
    // (16 s). Fewer starts compete for a loaded machine.
    // Never more workers than cores.
    maxWorkers: Math.min(4, availableParallelism()),
    // Limits that only a hang reaches: under 16 busy loops on the 8 cores the slowest test took
    // 10 s (it waits out a real 10 s) and the others under 7 s, several times their quiet time.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    teardownTimeout: 60_000,
  },
});
