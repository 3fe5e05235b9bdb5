// The page kept for offline play: its few files are cached when the page is
// first visited and served from the cache from then on, the network only
// for what is not in it. The cache is named by the build (the game's version
// and a digest of the files), so a new build brings a new worker, which
// fills a new cache and drops the old one.
'use strict';

const cacheName = '@SNAKE_CACHE_NAME@';
const files = [@SNAKE_CACHED_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName)
                      .then((cache) => cache.addAll(files))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(names
                          .filter((name) => name.startsWith('snake-') && name !== cacheName)
                          .map((name) => caches.delete(name))))
                      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(cacheName)
                        .then((cache) => cache.match(event.request, {ignoreSearch: true}))
                        .then((cached) => cached || fetch(event.request)));
});
