// Keeps the page and its files for the next visit, and for one offline: the page from this
// version's cache, every other file (named by its content) from whichever cache has it. A new
// build is a new copy of this script; the browser finds it on a visit and installs it, and the
// visit after opens the new page. The game's own requests always go to the server: money is
// never played offline.
"use strict";

const VERSION = "@VERSION@";
const FILES = ["@FILES@"];
const PREFIX = "sicbo-";
const CACHE = PREFIX + VERSION;
const SCOPE = new URL(self.registration.scope);

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES);
    // The page last: a cache that has it has all it names.
    await cache.put(SCOPE.href, await fetch(SCOPE.href, { cache: "no-cache" }));
    await self.skipWaiting();
  })());
});

// The version before this one is kept: a page of it still loading finds its files there.
self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    const ours = (await caches.keys()).filter((name) => name.startsWith(PREFIX));
    const before = ours.filter((name) => name !== CACHE).slice(-1);
    await Promise.all(ours.filter((name) => name !== CACHE && !before.includes(name)).map((name) => caches.delete(name)));
    await self.clients.claim();
  })());
});

function isPage(url) {
  return url.pathname === SCOPE.pathname || url.pathname === SCOPE.pathname + "index.html";
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== SCOPE.origin) return;
  if (request.mode === "navigate") {
    if (!isPage(url)) return;
    event.respondWith((async () => {
      const cache = await caches.open(CACHE);
      return (await cache.match(SCOPE.href, { ignoreVary: true })) || fetch(request);
    })());
    return;
  }
  if (!FILES.includes(url.pathname.slice(SCOPE.pathname.length)) && !/\.[0-9a-f]{16}\./.test(url.pathname)) return;
  event.respondWith((async () => (await caches.match(request, { ignoreVary: true })) || fetch(request))());
});
