// The page's service worker: it keeps every file of one build, so that the
// show plays without a network after one visit. The build writes the three
// lines below (web/tools/bundle.mjs): the build's name, its files, and the
// form of a hashed name.
const kBuild = 'unbuilt'
const kFiles = []
const kHashed = /^$/
const kPrefix = 'tessarine-'
const kCache = kPrefix + kBuild
const kKept = new Set(kFiles.map((file) => new URL(file, self.location).href))

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kFiles)).then(() => self.skipWaiting()))
})

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) =>
    Promise.all(names.filter((name) => name.startsWith(kPrefix) && name !== kCache).map((name) => caches.delete(name)))))
})

// The cache's key for a request, or null for what this build does not hold.
function key(request) {
  const url = new URL(request.url)
  url.search = ''
  url.hash = ''
  if (request.mode === 'navigate' && url.pathname.endsWith('/index.html')) url.pathname = url.pathname.slice(0, -10)
  return kKept.has(url.href) ? url.href : null
}

self.addEventListener('fetch', (event) => {
  const { request } = event
  const kept = request.method === 'GET' ? key(request) : null
  if (!kept) return
  // A hashed name always holds the same bytes: the cache answers it first.
  // Every other file (the page, the show's data) comes from the network while
  // there is one, as the server's no-cache asks, and from the cache when the
  // network gives none or a failure (a server without the page for a moment,
  // as while a build is copied into its folder, answers 404 or 5xx): the
  // server's answer then only where the cache has nothing.
  const cached = () => caches.open(kCache).then((cache) => cache.match(kept)).then((hit) => hit ?? Response.error())
  const fresh = () => fetch(request).then((answer) => (answer.ok || answer.type === 'opaqueredirect'
    ? answer
    : cached().then((hit) => (hit.type === 'error' ? answer : hit))), cached)
  event.respondWith(kHashed.test(kept) ? cached().then((hit) => (hit.type === 'error' ? fetch(request) : hit)) : fresh())
})
