// Serves the built pages (dist/) for browser-mode runs, on their own origin.
import { existsSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import express from "express";

export async function startPageServer({ port = 0, host = "127.0.0.1", distDir } = {}) {
  if (!distDir || !existsSync(join(distDir, "index.html"))) {
    throw new Error(`no built pages in ${distDir}: run npm run build first`);
  }
  const app = express();
  app.disable("x-powered-by");
  app.use(express.static(distDir, { index: "index.html", setHeaders: (res) => res.setHeader("Cache-Control", "no-cache") }));
  app.use((req, res) => res.status(404).type("text/plain").send("Not found"));
  const server = createServer(app);
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, resolve);
  });
  const url = `http://${host}:${server.address().port}`;
  return {
    url,
    port: server.address().port,
    close: async () => {
      const closed = new Promise((resolve) => server.close(resolve));
      server.closeAllConnections();
      await closed;
    },
  };
}
