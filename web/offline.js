// Makes the page an app that plays offline after one visit: it links the
// web app manifest and registers the service worker (sw.js), which copies
// every file of the page, the music's player (most of the bytes) too. The
// copying starts once the page has shown its first picture (page.js says so
// with a 'tessarineshown' event, as it starts to fetch the player), so that
// it never delays the menu.
const manifest = document.createElement('link')
manifest.rel = 'manifest'
manifest.href = new URL('manifest.webmanifest', import.meta.url).href
document.head.append(manifest)

const shown = new Promise((resolve) => window.addEventListener('tessarineshown', resolve, { once: true }))

// Browsers offer service workers only on https:// and on this machine's own addresses.
if ('serviceWorker' in navigator) {
  shown
    .then(() => navigator.serviceWorker.register(new URL('sw.js', import.meta.url)))
    .catch((error) => console.warn(`tessarine: the show cannot be kept for offline use: ${error.message}`))
}
