// A rebuild into the folder a server serves never leaves it without a page:
// web/tools/bundle.mjs makes the build beside it and moves it in, keeping
// the build before's hashed files one build longer; and a returning viewer
// whose service worker holds the page gets its copy when the server answers
// the page with a failure.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { cpSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { request } from 'node:http'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchChromium } from './browser.js'
import { serve } from '../tools/serve.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')
const bundler = join(here, '..', 'tools', 'bundle.mjs')

let folder

before(() => {
  folder = mkdtempSync(join(tmpdir(), 'tessarine-rebuild-'))
})

after(() => {
  if (folder) rmSync(folder, { recursive: true, force: true })
})

function status(url) {
  return new Promise((resolve) => {
    request(url, (response) => {
      response.resume()
      response.on('end', () => resolve(response.statusCode))
    }).on('error', () => resolve(0)).end()
  })
}

// A small page whose build takes a while: a large file to compress. `version`
// changes the code, and so its hashed name.
function source(version) {
  const from = join(folder, `from-${version}`)
  mkdirSync(from)
  writeFileSync(join(from, 'index.html'), '<!doctype html><title>t</title><script type="module" src="app.js"></script>\n')
  writeFileSync(join(from, 'app.js'), `import { data } from './data.js'\nexport const version = ${version}\n`)
  // Two megabytes that brotli works on for a while.
  let state = version + 1
  const words = []
  for (let i = 0; i < 300_000; ++i) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0
    words.push((state >>> 8).toString(36))
  }
  writeFileSync(join(from, 'data.js'), `export const data = '${words.join(' ')}'\n`)
  cpSync(join(here, '..', 'sw.js'), join(from, 'sw.js'))
  return from
}

// Runs the bundler into `to` while asking the server for the page all the
// time; resolves to the statuses seen.
async function buildWhileServed(from, to, url) {
  const child = spawn(process.execPath, [bundler, from, to], { stdio: ['ignore', 'ignore', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (chunk) => (stderr += chunk))
  const ended = new Promise((resolve) => child.on('exit', resolve))
  let running = true
  ended.then(() => (running = false))
  const seen = new Map()
  while (running) {
    const answer = await status(`${url}/`)
    seen.set(answer, (seen.get(answer) ?? 0) + 1)
  }
  assert.equal(await ended, 0, stderr)
  return seen
}

const hashed = (to, stem) => readdirSync(to).filter((name) => new RegExp(`^${stem}\\.[0-9a-f]{10}\\.js$`).test(name))

test('a rebuild into the served folder never leaves it without its page, and keeps the build before\'s code',
  { timeout: 120_000 }, async () => {
    const to = join(folder, 'served')
    await buildWhileServed(source(1), to, 'http://127.0.0.1:1')  // the first build, served by nobody
    const first = hashed(to, 'app')
    assert.equal(first.length, 1)
    const server = await serve(to)
    try {
      for (const version of [2, 3]) {
        const seen = await buildWhileServed(source(version), to, server.url)
        assert.deepEqual([...seen.keys()], [200], `build ${version}: the page's answers while it was built: ` +
          [...seen].map(([code, count]) => `${count} x ${code}`).join(', '))
        assert.ok(seen.get(200) >= 3, `build ${version}: the page was asked for while it was built`)
        assert.ok(!existsSync(`${to}.next`), 'the build\'s own folder is gone')
        const own = JSON.parse(readFileSync(join(to, 'sw.js'), 'utf8').match(/^const kFiles = (.*)$/m)[1])
        for (const name of own) assert.ok(existsSync(join(to, name === './' ? 'index.html' : name)), name)
        // The code of this build and of the one before; nothing older.
        const apps = hashed(to, 'app')
        const current = own.find((name) => /^app\./.test(name))
        assert.equal(apps.length, 2, apps.join(' '))
        assert.ok(apps.includes(current))
        if (version === 2) assert.ok(apps.includes(first[0]), 'the first build\'s code stays one build longer')
        else assert.ok(!apps.includes(first[0]), 'the first build\'s code is gone after two builds')
        assert.equal(await status(`${server.url}/${apps.find((name) => name !== current)}`), 200)
      }
    } finally {
      await server.close()
    }
  })

test('a page whose server answers it with a failure comes from the service worker\'s copy', { timeout: 120_000 },
  async () => {
    const copy = join(folder, 'page')
    cpSync(dist, copy, { recursive: true })
    const server = await serve(copy)
    const browser = await launchChromium({ args: ['--disable-gpu'] })
    try {
      const page = await browser.newPage()
      const errors = []
      page.on('pageerror', (error) => errors.push(error.message))
      await page.goto(`${server.url}/`)
      await page.waitForFunction(() => window.tessarineTest !== undefined)
      await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
      await page.evaluate(() => navigator.serviceWorker.ready.then(() => undefined))
      await page.reload()
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null)
      // The server loses its page (a rebuild that empties its folder first, a
      // server that answers 404 for a moment).
      for (const name of readdirSync(copy).filter((n) => /^index\.html/.test(n))) rmSync(join(copy, name))
      assert.equal(await status(`${server.url}/`), 404)
      const answer = await page.reload()
      assert.equal(answer.status(), 200, 'the page as the worker answers it')
      await page.waitForFunction(() => window.tessarineTest !== undefined)
      const menu = await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
      assert.match(menu.text, /Module Player/)
      assert.deepEqual(errors, [])
    } finally {
      await browser.close()
      await server.close()
    }
  })

test('with the page\'s address the card names its picture by its whole address; an address that is none is refused',
  async () => {
    const from = join(folder, 'card')
    mkdirSync(from)
    writeFileSync(join(from, 'index.html'), '<!doctype html><title>t</title>\n<meta property="og:type" content="website">\n' +
      '<meta property="og:image" content="preview.png">\n<meta name="twitter:image" content="preview.png">\n')
    writeFileSync(join(from, 'preview.png'), 'not really a picture')
    const run = (...args) => new Promise((resolve) => {
      const child = spawn(process.execPath, [bundler, from, ...args], { stdio: ['ignore', 'ignore', 'pipe'] })
      let stderr = ''
      child.stderr.on('data', (chunk) => (stderr += chunk))
      child.on('exit', (status) => resolve({ status, stderr }))
    })
    const to = join(folder, 'card-page')
    assert.equal((await run(to, 'https://example.org/show/')).status, 0)
    const html = readFileSync(join(to, 'index.html'), 'utf8')
    const picture = readdirSync(to).find((name) => /^preview\.[0-9a-f]{10}\.png$/.test(name))
    assert.ok(picture, 'the picture by its hashed name')
    assert.match(html, new RegExp(`<meta property="og:image" content="https://example\\.org/show/${picture}">`))
    assert.match(html, new RegExp(`<meta name="twitter:image" content="https://example\\.org/show/${picture}">`))
    assert.match(html, /<meta property="og:url" content="https:\/\/example\.org\/show\/">/)
    for (const bad of ['example.org/show/', 'https://example.org/show', 'javascript:alert(1)//', 'https://example.org/"/']) {
      const refused = await run(join(folder, 'card-refused'), bad)
      assert.equal(refused.status, 64, bad)
      assert.match(refused.stderr, /^bundle: the page's address must be an http:\/\/ or https:\/\/ address ending in \//, bad)
      assert.equal(refused.stderr.trim().split('\n').length, 1, bad)
      assert.ok(!existsSync(join(folder, 'card-refused')), `${bad}: nothing written`)
    }
  })
