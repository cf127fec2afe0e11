// Makes the page an app that plays offline after one visit: it links the
// web app manifest and registers the service worker (sw.js), once the page
// has loaded, so that the worker's copying does not compete with the show's
// own files.
const manifest = document.createElement('link')
manifest.rel = 'manifest'
manifest.href = new URL('manifest.webmanifest', import.meta.url).href
document.head.append(manifest)

function register() {
  navigator.serviceWorker.register(new URL('sw.js', import.meta.url))
    .catch((error) => console.warn(`tessarine: the show cannot be kept for offline use: ${error.message}`))
}

// Browsers offer service workers only on https:// and on this machine's own addresses.
if ('serviceWorker' in navigator) {
  if (document.readyState === 'complete') register()
  else window.addEventListener('load', register, { once: true })
}
