// Serves the built page (web/dist) as a static server or CDN should:
//
//   node web/tools/serve.mjs [DIR] [PORT]
//
// on 127.0.0.1 only, with each file's media type, its precompressed .br or
// .gz copy where the browser accepts that encoding, and caching by name: a
// hashed name (page.0123456789.js) may be kept for a year unasked, every
// other file (the page, the service worker, the manifest, the show's data) is
// checked with the server each time. Only the folder's own regular files are
// served: a name that leads out of it (a link to elsewhere, `..`) is 404. A
// request must name this server in its Host header (127.0.0.1:PORT or
// localhost:PORT; without one 400, another 421), so that a page of another
// site cannot reach it through a name it points at 127.0.0.1. Every answer
// carries the page's own Content-Security-Policy (the one its index.html
// sets), with frame-ancestors 'self', which only a header can give, and
// Referrer-Policy: no-referrer. Exit status 64: an unusable argument; 1: the
// port cannot be had.
import { createHash } from 'node:crypto'
import { createServer } from 'node:http'
import { readFile, realpath, stat } from 'node:fs/promises'
import { realpathSync, statSync } from 'node:fs'
import { extname, join, resolve, sep } from 'node:path'
import { fileURLToPath } from 'node:url'
import { kHashedName } from './bundle.mjs'

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
  '.LICENSE': 'text/plain; charset=utf-8',
}
// The encodings of the copies beside a file, best first.
const kEncodings = [['br', '.br'], ['gzip', '.gz']]
export const kForever = 'public, max-age=31536000, immutable'
export const kAlwaysAsk = 'no-cache'

// The encodings that an Accept-Encoding header allows (q above 0).
function accepted(header) {
  const allowed = new Set()
  for (const part of (header ?? '').split(',')) {
    const [coding, ...parameters] = part.trim().toLowerCase().split(';')
    const q = parameters.map((p) => p.trim()).find((p) => p.startsWith('q='))
    if (coding && !(q && Number(q.slice(2)) <= 0)) allowed.add(coding)
  }
  return allowed
}

async function readable(path) {
  try {
    return (await stat(path)).isFile()
  } catch {
    return false
  }
}

// `path` where it really lies, if that is a regular file inside the folder
// `inside` (a real path itself); else null.
async function fileInside(path, inside) {
  try {
    const real = await realpath(path)
    if (!real.startsWith(inside + sep)) return null
    return (await stat(real)).isFile() ? real : null
  } catch {
    return null
  }
}

// The policy the page sets itself in its <meta http-equiv="Content-Security-Policy">.
export function pagePolicy(html) {
  const meta = html.match(/<meta\s+http-equiv="Content-Security-Policy"\s+content="([^"]*)"/i)
  return meta ? meta[1] : null
}

// The headers every answer carries: the page's policy (read from the
// folder's index.html, as it is when asked) with what only a header can say.
async function policyHeaders(root) {
  const headers = { 'Referrer-Policy': 'no-referrer', 'X-Content-Type-Options': 'nosniff' }
  let policy = null
  try {
    policy = pagePolicy(await readFile(join(root, 'index.html'), 'utf8'))
  } catch {}
  headers['Content-Security-Policy'] = `${policy ?? "default-src 'self'"}; frame-ancestors 'self'`
  return headers
}

// Whether a Host header names this server: its address or localhost, with its port.
export function hostAllowed(host, port) {
  return host === `127.0.0.1:${port}` || host === `localhost:${port}`
}

// The folder's files over HTTP; a flat folder, as web/tools/bundle.mjs makes it.
export function pageServer(root) {
  const inside = realpathSync(root)
  const server = createServer(async (request, response) => {
    const always = await policyHeaders(inside)
    const host = request.headers.host
    if (!host || !hostAllowed(host.toLowerCase(), server.address().port)) {
      response.writeHead(host ? 421 : 400, { ...always, 'Content-Type': 'text/plain; charset=utf-8' })
      return response.end(host ? 'this server is not that host\n' : 'no Host header\n')
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { ...always, Allow: 'GET, HEAD' })
      return response.end()
    }
    let name
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname).slice(1) || 'index.html'
    } catch {
      name = ''
    }
    const flat = name && !name.includes('/') && !name.includes('\\') && !name.startsWith('.')
    const plain = flat ? await fileInside(join(inside, name), inside) : null
    if (!plain) {
      response.writeHead(404, { ...always, 'Content-Type': 'text/plain; charset=utf-8' })
      return response.end('not found\n')
    }
    const allowed = accepted(request.headers['accept-encoding'])
    let body = await readFile(plain)
    const headers = {
      ...always,
      'Content-Type': kTypes[extname(name)] ?? 'application/octet-stream',
      'Cache-Control': kHashedName.test(name) ? kForever : kAlwaysAsk,
    }
    let variants = false
    for (const [coding, suffix] of kEncodings) {
      const copy = await fileInside(join(inside, name + suffix), inside)
      if (!copy) continue
      variants = true
      if (headers['Content-Encoding'] || !allowed.has(coding)) continue
      body = await readFile(copy)
      headers['Content-Encoding'] = coding
    }
    if (variants) headers.Vary = 'Accept-Encoding'
    // The tag names the bytes sent, so that each encoding has its own.
    headers.ETag = `"${createHash('sha256').update(body).digest('hex').slice(0, 16)}"`
    if (request.headers['if-none-match']?.split(/\s*,\s*/).includes(headers.ETag)) {
      delete headers['Content-Type']
      response.writeHead(304, headers)
      return response.end()
    }
    headers['Content-Length'] = body.length
    response.writeHead(200, headers)
    response.end(request.method === 'HEAD' ? undefined : body)
  })
  return server
}

// Starts serving `root` on 127.0.0.1 (port 0: any free one). sent() counts
// every byte written to the browser so far, headers included; requests()
// lists the paths asked for, each with the order in which it came and its
// answer ended (one count for both); close() stops at once, open connections
// too.
export async function serve(root, port = 0) {
  const server = pageServer(root)
  const asked = []
  let events = 0
  server.on('request', (request, response) => {
    const entry = { path: request.url, started: events++, ended: null }
    asked.push(entry)
    response.on('finish', () => (entry.ended = events++))
  })
  let closed = 0
  const sockets = new Set()
  server.on('connection', (socket) => {
    sockets.add(socket)
    socket.on('close', () => {
      closed += socket.bytesWritten
      sockets.delete(socket)
    })
  })
  await new Promise((resolve, reject) => {
    server.once('error', reject)
    server.listen(port, '127.0.0.1', resolve)
  })
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests: () => asked.map((entry) => ({ ...entry })),
    sent: () => [...sockets].reduce((sum, socket) => sum + socket.bytesWritten, closed),
    close: () =>
      new Promise((resolve) => {
        server.close(resolve)
        server.closeAllConnections()
      }),
  }
}

function fail(message, status) {
  console.error(`serve: ${message}`)
  process.exit(status)
}

if (process.argv[1] && fileURLToPath(import.meta.url) === resolve(process.argv[1])) {
  const [root = 'web/dist', portText = '8080', ...rest] = process.argv.slice(2)
  if (rest.length) fail('usage: serve [DIR] [PORT]', 64)
  let folder = false
  try {
    folder = statSync(root).isDirectory()
  } catch {}
  if (!folder) fail(`${root} is not a folder (scripts/build-web makes web/dist)`, 64)
  if (!(await readable(join(root, 'index.html')))) fail(`${root} has no index.html`, 64)
  const port = Number(portText)
  if (!/^\d+$/.test(portText) || port < 1 || port > 65535) fail(`the port must be a number from 1 to 65535, not ${portText}`, 64)
  try {
    const { url } = await serve(root, port)
    console.error(`serve: ${root} at ${url}/ (Ctrl+C stops)`)
  } catch (error) {
    fail(`cannot listen on 127.0.0.1:${port}: ${error.code ?? error.message}`, 1)
  }
}
