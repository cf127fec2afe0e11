// Makes the page an app that plays offline after one visit: it links the
// web app manifest and registers the service worker (sw.js), which copies
// every file of the page, the music's player (most of the bytes) too. The
// copying starts once the page has loaded and the show's machine (the first
// .wasm) has arrived, so that it never delays the menu.
const manifest = document.createElement('link')
manifest.rel = 'manifest'
manifest.href = new URL('manifest.webmanifest', import.meta.url).href
document.head.append(manifest)

const loaded = new Promise((resolve) => {
  if (document.readyState === 'complete') resolve()
  else window.addEventListener('load', resolve, { once: true })
})

const machineArrived = new Promise((resolve) => {
  const wasm = (entries) => entries.some((entry) => new URL(entry.name).pathname.endsWith('.wasm'))
  if (wasm(performance.getEntriesByType('resource'))) return resolve()
  const observer = new PerformanceObserver((list) => {
    if (!wasm(list.getEntries())) return
    observer.disconnect()
    resolve()
  })
  observer.observe({ type: 'resource' })
})

// Browsers offer service workers only on https:// and on this machine's own addresses.
if ('serviceWorker' in navigator) {
  Promise.all([loaded, machineArrived])
    .then(() => navigator.serviceWorker.register(new URL('sw.js', import.meta.url)))
    .catch((error) => console.warn(`tessarine: the show cannot be kept for offline use: ${error.message}`))
}
