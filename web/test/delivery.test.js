// The built page as a static server delivers it: hashed names that match
// their contents, references that all find their files, precompressed copies
// that hold their files, the headers of web/tools/serve.mjs, the bytes a
// browser takes before the menu and in all, and a second visit without a
// server. TESSARINE_WEB_DIST names the built folder (web/dist by default).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { createHash } from 'node:crypto'
import { readFileSync, readdirSync } from 'node:fs'
import { request } from 'node:http'
import { dirname, extname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { brotliDecompressSync, gunzipSync } from 'node:zlib'
import { launchChromium } from './browser.js'
import { pagePolicy, serve } from '../tools/serve.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')

// What may travel, compressed, before the menu shows and for the whole page.
const kBeforeMenu = 300_000
const kWholePage = 1_000_000

const compressedCopy = (name) => name.endsWith('.br') || name.endsWith('.gz')
const bytesOf = (name) => readFileSync(join(dist, name))
const hashOf = (name) => name.match(/\.([0-9a-f]{10})\.[^.]+$/)?.[1]
// The build's own files: those its service worker keeps, and the worker. A
// folder built into before also holds the build before's hashed files.
const kept = JSON.parse(bytesOf('sw.js').toString('utf8').match(/^const kFiles = (.*)$/m)[1])
const files = [...kept.map((n) => (n === './' ? 'index.html' : n)), 'sw.js'].sort()
const ofTheBuildBefore = readdirSync(dist).filter((name) => !compressedCopy(name) && !files.includes(name))

// Every relative file name that a file loads, in the forms a browser loads by.
function references(name) {
  const text = bytesOf(name).toString('utf8')
  const patterns = {
    '.html': [/\b(?:src|href|content)="([^"]+)"/g],
    '.js': [
      /\b(?:from|import)\s*['"]([^'"]+)['"]/g,
      /\b(?:import|fetch|addModule|importScripts|register|URL|Worker)\s*\(\s*['"`]([^'"`]+)['"`]/g,
      /\bwasmBinaryFile\s*=\s*"([^"]+)"/g,
    ],
    '.webmanifest': [/"src"\s*:\s*"([^"]+)"/g],
  }[extname(name)] ?? []
  return patterns.flatMap((pattern) => [...text.matchAll(pattern)].map((match) => match[1]))
    .filter((target) => !target.includes(':') && /^(\.\/)?[\w.-]+\.\w+$/.test(target))
    .map((target) => target.replace(/^\.\//, ''))
}

test('the built folder names its code by content, and every file it loads is there', () => {
  for (const name of files) {
    const hash = hashOf(name)
    if (hash) assert.equal(createHash('sha256').update(bytesOf(name)).digest('hex').slice(0, 10), hash, name)
  }
  // Names that the browser asks for by themselves stay; the code may be kept for ever.
  for (const stable of ['index.html', 'sw.js', 'manifest.webmanifest']) assert.ok(files.includes(stable), stable)
  for (const name of files.filter((n) => /\.(js|wasm|svg)$/.test(n) && n !== 'sw.js')) {
    assert.ok(hashOf(name), `${name} has no hash in its name`)
  }

  const loaded = new Set()
  for (const name of files) {
    for (const target of references(name)) {
      assert.ok(files.includes(target), `${name} loads ${target}, which the folder lacks`)
      loaded.add(target)
    }
  }
  // The glue finds its wasm and the manifest its icon by their hashed names.
  const glue = files.find((n) => /^tessarine\.[0-9a-f]{10}\.js$/.test(n))
  assert.ok(references(glue).some((target) => /^tessarine\.[0-9a-f]{10}\.wasm$/.test(target)), 'the glue\'s wasm')
  for (const name of files.filter(hashOf)) assert.ok(loaded.has(name), `nothing loads ${name}`)

  // The service worker keeps every file of the build, the page as its folder;
  // what else the folder holds is the code of the build before, by hashed names.
  assert.ok(kept.includes('./'))
  for (const name of ofTheBuildBefore) assert.ok(hashOf(name), `${name}: neither of this build nor hashed code of the one before`)
  assert.match(bytesOf('sw.js').toString('utf8'), /^const kBuild = "[0-9a-f]{10}"$/m)
})

test('the tests\' build is marked as theirs, and a build without --test is the viewer\'s, without the test interface', () => {
  const kind = files.find((name) => /^build_kind\.[0-9a-f]{10}\.js$/.test(name))
  assert.match(bytesOf(kind).toString('utf8'), /^export const kTestBuild = true$/m, 'scripts/build-web --test')
  assert.match(readFileSync(join(here, '..', 'build_kind.js'), 'utf8'), /^export const kTestBuild = false$/m)
  const page = files.find((name) => /^page\.[0-9a-f]{10}\.js$/.test(name))
  assert.match(bytesOf(page).toString('utf8'), /^if \(kTestBuild\) window\.tessarineTest = /m)
  assert.equal(bytesOf(page).toString('utf8').match(/window\.tessarineTest\s*=/g).length, 1)
})

test('each file\'s .br and .gz copies hold it and are smaller; every file over 1 kB but a PNG has both', () => {
  const decompress = { '.br': brotliDecompressSync, '.gz': gunzipSync }
  for (const name of files) {
    const bytes = bytesOf(name)
    for (const [suffix, inflate] of Object.entries(decompress)) {
      const copy = readdirSync(dist).includes(name + suffix) ? bytesOf(name + suffix) : null
      if (bytes.length > 1000 && !name.endsWith('.png')) assert.ok(copy, `${name}${suffix}`)
      if (!copy) continue
      assert.ok(copy.length < bytes.length, `${name}${suffix} is not smaller`)
      assert.ok(inflate(copy).equals(bytes), `${name}${suffix} does not hold ${name}`)
    }
  }
})

// A raw answer of the server: status, headers and the body as sent.
function get(url, headers) {
  return new Promise((resolve, reject) => {
    request(url, { headers }, (response) => {
      const chunks = []
      response.on('data', (chunk) => chunks.push(chunk))
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }))
    }).on('error', reject).end()
  })
}

test('the server sends each file with its type, the encoding the browser accepts and caching by name',
  async () => {
    const server = await serve(dist)
    try {
      const wasm = files.find((n) => /^tessarine\.[0-9a-f]{10}\.wasm$/.test(n))
      const page = files.find((n) => /^page\.[0-9a-f]{10}\.js$/.test(n))
      const forever = 'public, max-age=31536000, immutable'
      const cases = [
        // path, Accept-Encoding, file, encoding sent, type, caching
        ['/', 'gzip, deflate, br', 'index.html', 'br', 'text/html; charset=utf-8', 'no-cache'],
        [`/${wasm}`, 'gzip', wasm, 'gzip', 'application/wasm', forever],
        [`/${page}`, '', page, undefined, 'text/javascript; charset=utf-8', forever],
        ['/manifest.webmanifest', 'br;q=0, gzip', 'manifest.webmanifest', 'gzip', 'application/manifest+json', 'no-cache'],
        ['/sw.js', 'br', 'sw.js', 'br', 'text/javascript; charset=utf-8', 'no-cache'],
      ]
      const inflate = { br: brotliDecompressSync, gzip: gunzipSync, undefined: (body) => body }
      for (const [path, accept, name, encoding, type, caching] of cases) {
        const answer = await get(`${server.url}${path}`, { 'Accept-Encoding': accept })
        assert.equal(answer.status, 200, path)
        assert.equal(answer.headers['content-encoding'], encoding, `${path} with ${accept}`)
        assert.equal(answer.headers['content-type'], type, path)
        assert.equal(answer.headers['cache-control'], caching, path)
        assert.equal(answer.headers.vary, 'Accept-Encoding', path)
        assert.ok(inflate[encoding](answer.body).equals(bytesOf(name)), `${path}: the body`)
      }
      // The page's own policy, as a header too, with what only a header can say.
      const policy = pagePolicy(bytesOf('index.html').toString('utf8'))
      for (const path of ['/', `/${page}`, '/nothing.js']) {
        const { headers } = await get(`${server.url}${path}`, {})
        assert.equal(headers['content-security-policy'], `${policy}; frame-ancestors 'self'`, path)
        assert.equal(headers['referrer-policy'], 'no-referrer', path)
      }
      const first = await get(`${server.url}/`, { 'Accept-Encoding': 'br' })
      const again = await get(`${server.url}/`, { 'Accept-Encoding': 'br', 'If-None-Match': first.headers.etag })
      assert.equal(again.status, 304)
      for (const path of ['/nothing.js', '/%2e%2e%2fpackage.json', '/..%2f..%2fpackage.json']) {
        assert.equal((await get(`${server.url}${path}`, {})).status, 404, path)
      }
    } finally {
      await server.close()
    }
  })

let browser

before(async () => {
  browser = await launchChromium({ args: ['--disable-gpu'] })
})

after(async () => {
  await browser?.close()
})

// The page's responses as they came over the network: URL, bytes
// (encodedDataLength: headers and the body as sent) and encoding, in the
// order they finished.
async function recordTransfers(context, page) {
  const cdp = await context.newCDPSession(page)
  const started = new Map()
  const finished = []
  cdp.on('Network.responseReceived', ({ requestId, response }) => {
    const encoding = Object.entries(response.headers).find(([key]) => key.toLowerCase() === 'content-encoding')
    started.set(requestId, { url: response.url, encoding: encoding?.[1] ?? 'identity' })
  })
  cdp.on('Network.loadingFinished', ({ requestId, encodedDataLength }) => {
    if (started.has(requestId)) finished.push({ ...started.get(requestId), bytes: encodedDataLength })
  })
  await cdp.send('Network.enable')
  return { cdp, finished }
}

// Enter takes automatic detection, the Sound Blaster 16; Enter again accepts its settings.
async function chooseTheSoundBlaster(page) {
  await page.keyboard.press('Enter')
  await page.evaluate(() => window.tessarineTest.textShown('Enter accepts'))
  await page.keyboard.press('Enter')
}

const kB = (bytes) => `${(bytes / 1000).toFixed(1)} kB`
const sum = (transfers) => transfers.reduce((total, { bytes }) => total + bytes, 0)

test('the served page reaches its menu within its budgets and, after one visit, plays without the server',
  { timeout: 120_000 }, async (t) => {
    const server = await serve(dist)
    const context = await browser.newContext()
    try {
      const page = await context.newPage()
      const errors = []
      page.on('pageerror', (error) => errors.push(error.message))
      page.on('console', (message) => {
        if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text())
      })
      const { cdp, finished } = await recordTransfers(context, page)
      // What the page had when its first picture was up, as it saw it: from
      // there on it fetches the player without waiting for it, which on a
      // busy machine often comes before this test hears of the menu.
      await page.addInitScript(() => window.addEventListener('tessarineshown', () => {
        window.hadAtFirstPicture = [...performance.getEntriesByType('navigation'),
          ...performance.getEntriesByType('resource')].filter((entry) => entry.responseEnd > 0).map((entry) => entry.name)
      }, { once: true }))
      await page.goto(`${server.url}/`)
      await page.waitForFunction(() => window.tessarineTest !== undefined)
      await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
      const menuFiles = new Set(await page.evaluate(() => window.hadAtFirstPicture))
      // Their transfers as the network reported them, each awaited (it may be told a moment later).
      const told = () => [...menuFiles].every((url) => finished.some((transfer) => transfer.url === url))
      for (const until = Date.now() + 30_000; !told() && Date.now() < until;) await new Promise((go) => setTimeout(go, 50))
      assert.ok(told(), `the network told of every file the first picture had: ${[...menuFiles].join(' ')}`)
      const beforeMenu = finished.filter(({ url }) => menuFiles.has(url))
      for (const { url, bytes, encoding } of beforeMenu) t.diagnostic(`before the menu: ${new URL(url).pathname} ${bytes} bytes, ${encoding}`)
      t.diagnostic(`before the menu: ${kB(sum(beforeMenu))} in ${beforeMenu.length} responses (budget ${kB(kBeforeMenu)})`)
      assert.ok(beforeMenu.some(({ url }) => /\.wasm$/.test(url)), 'the show\'s wasm came before the menu')
      assert.ok(beforeMenu.every(({ url, encoding }) => encoding === 'br' || !/\.(js|wasm|html)$|\/$/.test(url)),
        'the page and its code came as brotli')
      assert.ok(sum(beforeMenu) <= kBeforeMenu, `${sum(beforeMenu)} bytes before the menu`)

      // The worker's copying waits for what the menu needs: nothing else (but
      // the manifest and its icon, which the browser takes by itself) was asked
      // for before the page's last response before the menu ended.
      const asked = server.requests()
      const needed = new Set(beforeMenu.map(({ url }) => new URL(url).pathname))
      const firsts = [...needed].map((path) => asked.find((entry) => entry.path === path))
      const lastNeeded = Math.max(...firsts.map(({ ended }) => ended))
      const own = /^\/(manifest\.webmanifest|icon(-\d+)?\.[0-9a-f]{10}\.(svg|png))$/
      for (const { path, started } of asked.filter((entry) => !firsts.includes(entry) && !own.test(entry.path))) {
        assert.ok(started > lastNeeded, `${path} was asked for before the menu's files had all come`)
      }

      const manifest = await cdp.send('Page.getAppManifest')
      assert.match(manifest.url, /\/manifest\.webmanifest$/)
      assert.deepEqual(manifest.errors, [])

      // The whole page: the machine's Sound Blaster 16 chosen, its music
      // playing, the worker holding every file.
      await chooseTheSoundBlaster(page)
      await page.waitForFunction(() => window.tessarineTest.state().music?.started)
      await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined))
      // The server's count: the worker's copies, which the page then takes from
      // the browser's cache, are the rest of the page.
      t.diagnostic(`in all: the server sent ${kB(server.sent())} in ${server.requests().length} responses ` +
        `(budget ${kB(kWholePage)})`)
      assert.ok(server.sent() <= kWholePage, `${server.sent()} bytes in all`)

      // A second visit without the server: everything comes from the worker's cache.
      await server.close()
      await page.reload()
      await page.waitForFunction(() => window.tessarineTest !== undefined)
      assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'the worker serves the page')
      const menu = await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
      assert.match(menu.text, /Module Player/)
      await chooseTheSoundBlaster(page)
      const graphics = await page.evaluate(() => window.tessarineTest.graphicsShown())
      assert.equal(graphics.effect, 'plasma')
      await page.waitForFunction(() => window.tessarineTest.state().music?.started)
      assert.deepEqual(errors, [])
    } finally {
      await context.close()
      await server.close()
    }
  })
