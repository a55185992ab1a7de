import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Back-end addresses are build settings: read from the environment at build time.
const buildSettings = {
  DROVIKA_PRODUCTION_API_URL: "https://api.drovika.tn",
  DROVIKA_STAGING_API_URL: "https://staging-api.drovika.tn",
  DROVIKA_PUBLIC_SITE_URL: "https://drovika.tn",
  DROVIKA_DEFAULT_SUPPORT_PHONE: "+21670000000",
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
  },
});
