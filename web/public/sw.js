// Keeps a small offline copy of the start page and the brand images. The script and the style
// sheet are not kept: their names change with every build.
const CACHE_NAME = "drovika-merchant-pwa-v1";
const APP_SHELL = [
  "/",
  "/manifest.webmanifest",
  "/logo-icon.png",
  "/logo-latin-horizontal.png",
  "/logo-arabic-horizontal.png",
];

self.addEventListener("install", (event) => {
  // addAll stores nothing unless every file arrives.
  event.waitUntil(
    caches
      .open(CACHE_NAME)
      .then((cache) => cache.addAll(APP_SHELL))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE_NAME).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  // The REST interface, on whatever host, is never answered from here.
  if (new URL(request.url).pathname.startsWith("/api/")) return;
  if (request.mode === "navigate") {
    event.respondWith(
      fetch(request).catch(() =>
        caches.match("/").then((cached) => cached ?? Response.error()),
      ),
    );
    return;
  }
  event.respondWith(caches.match(request).then((cached) => cached ?? fetch(request)));
});
