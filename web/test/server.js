// A small static file server for the tests, on 127.0.0.1 and a free port.
// Under /without-NAME/ it serves the same folder as if NAME were missing;
// under /flaky-NAME/ the first two requests for NAME fail (503). What the
// browser accepts gzipped goes gzipped, as a real server sends it, and a
// hashed name may be cached.
import { createServer } from 'node:http'
import { readFile } from 'node:fs/promises'
import { extname, join, normalize } from 'node:path'
import { gzipSync } from 'node:zlib'

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.mp4': 'video/mp4',
  '.json': 'application/json', '.css': 'text/css', '.png': 'image/png', '.svg': 'image/svg+xml',
}
const kFlakyFailures = 2

// A built file's name without the hash of its content (page.0123456789.js: page.js).
const unhashed = (name) => name.replace(/\.[0-9a-f]{10}(\.[^./]+)$/, '$1')

export async function serve(root) {
  const failed = new Map()  // flaky name -> failures so far
  const gzipped = new Map()  // file -> its gzipped bytes
  const server = createServer(async (request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname)
    let hidden = null
    let flaky = null
    const without = path.match(/^\/(without|flaky)-([^/]+)(\/.*)$/)
    if (without) {
      if (without[1] === 'without') hidden = without[2]
      else flaky = without[2]
      path = without[3]
    }
    if (path.endsWith('/')) path += 'index.html'
    const name = normalize(path).replace(/^(\.\.[/\\])+/, '')
    if (flaky && unhashed(name).endsWith(`/${flaky}`) && (failed.get(flaky) ?? 0) < kFlakyFailures) {
      failed.set(flaky, (failed.get(flaky) ?? 0) + 1)
      response.writeHead(503)
      response.end()
      return
    }
    try {
      if (unhashed(name).endsWith(`/${hidden}`)) throw new Error('hidden')
      let body = await readFile(join(root, name))
      const headers = { 'Content-Type': kTypes[extname(name)] ?? 'application/octet-stream' }
      // A hashed name may be kept, as a real server lets it be (the worklet's
      // modules are fetched first, then loaded from the browser's cache).
      if (unhashed(name) !== name) headers['Cache-Control'] = 'public, max-age=31536000, immutable'
      if (/\bgzip\b/.test(request.headers['accept-encoding'] ?? '') && extname(name) !== '.mp4') {
        if (!gzipped.has(name)) gzipped.set(name, gzipSync(body))
        body = gzipped.get(name)
        headers['Content-Encoding'] = 'gzip'
      }
      response.writeHead(200, headers)
      response.end(body)
    } catch {
      response.writeHead(404)
      response.end()
    }
  })
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve))
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() }
}

// The page's link as a slow mobile one: `megabits` per second each way and
// `milliseconds` more before each response (Chromium's own throttling), on a
// first visit (the browser's cache emptied: a profile that has had the page
// keeps its hashed files).
export async function throttle(page, megabits = 1.6, milliseconds = 150) {
  const session = await page.context().newCDPSession(page)
  await session.send('Network.enable')
  await session.send('Network.clearBrowserCache')
  await session.send('Network.emulateNetworkConditions', {
    offline: false, latency: milliseconds,
    downloadThroughput: (megabits * 1e6) / 8, uploadThroughput: (megabits * 1e6) / 8,
  })
  return session
}
