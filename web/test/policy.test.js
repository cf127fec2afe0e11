// The page under its own Content-Security-Policy: the policy it sets itself
// is strict (its own files only, the wasm compiled, nothing inline, no blob:
// code), and the whole show with its music, from the menu to the end, runs
// under it without one violation (a securitypolicyviolation listener from
// before the page's first script), served by web/tools/serve.mjs, whose
// header is the page's policy and frame-ancestors (so that what runs is what
// the page's own policy allows, and the header's too). One paced show: the
// pacing test's run beside it.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchChromium } from './browser.js'
import { pagePolicy, serve as servePage } from '../tools/serve.mjs'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')

let browser

before(async () => {
  browser = await launchChromium({ args: ['--disable-gpu', '--autoplay-policy=no-user-gesture-required'] })
})

after(async () => {
  await browser?.close()
})

// The policy's directives: name -> its sources.
function directives(policy) {
  return new Map(policy.split(';').map((part) => part.trim().split(/\s+/)).filter(([name]) => name)
    .map(([name, ...sources]) => [name, sources]))
}

test('the page sets a strict policy of its own', () => {
  const policy = pagePolicy(readFileSync(join(dist, 'index.html'), 'utf8'))
  assert.ok(policy, 'index.html sets a Content-Security-Policy')
  const rules = directives(policy)
  assert.deepEqual(rules.get('default-src'), ["'self'"])
  assert.deepEqual(rules.get('script-src'), ["'self'", "'wasm-unsafe-eval'"])
  assert.deepEqual(rules.get('style-src'), ["'self'"])
  assert.deepEqual(rules.get('object-src'), ["'none'"])
  assert.deepEqual(rules.get('base-uri'), ["'none'"])
  for (const [name, sources] of rules) {
    for (const loose of ["'unsafe-inline'", "'unsafe-eval'", 'blob:', 'data:', '*', 'http:', 'https:']) {
      assert.ok(!sources.includes(loose), `${name} allows ${loose}`)
    }
  }
  // Nothing inline for it to allow: no <style>, no style attribute, no script without a file.
  const html = readFileSync(join(dist, 'index.html'), 'utf8')
  assert.doesNotMatch(html, /<style|\sstyle=|<script(?![^>]*\ssrc=)[^>]*>/)
})

test('under the page\'s own policy the whole show plays with its music, and nothing is refused',
  { timeout: 240_000 }, async () => {
    const server = await servePage(dist)
    const context = await browser.newContext({ serviceWorkers: 'block' })
    try {
      const page = await context.newPage()
      const errors = []
      page.on('pageerror', (error) => errors.push(error.message))
      page.on('console', (message) => {
        if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text())
      })
      // The listener comes before the page's own scripts, and stands for every later one.
      await page.addInitScript(() => {
        window.violations = []
        document.addEventListener('securitypolicyviolation', (event) => {
          window.violations.push(`${event.effectiveDirective}: ${event.blockedURI} (${event.sourceFile}:${event.lineNumber})`)
        })
      })
      const violations = () => page.evaluate(() => window.violations)
      await page.goto(`${server.url}/`)
      await page.waitForFunction(() => window.tessarineTest !== undefined)
      await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
      await page.keyboard.press('7')
      await page.keyboard.press('Enter')
      // The music is heard: its player (a worklet, its libopenmpt and the chain's wasm) ran under the policy.
      await page.waitForFunction(() => window.tessarineTest.clock().heard !== null, null, { timeout: 60_000 })
      const end = await page.evaluate(() => window.tessarineTest.textShown('greets:'))
      assert.equal(end.status, null)
      await page.keyboard.press('Enter')
      assert.equal((await page.evaluate(() => window.tessarineTest.ended())).status, 0)
      assert.deepEqual(await violations(), [])
      assert.deepEqual(errors, [])

      // The listener hears what the policy refuses: an inline style, a blob: module.
      await page.evaluate(async () => {
        document.body.setAttribute('style', 'color: red')
        const url = URL.createObjectURL(new Blob(['export {}'], { type: 'text/javascript' }))
        await import(url).catch(() => {})
      })
      await page.waitForFunction(() => window.violations.length >= 2)
      const refused = await violations()
      assert.ok(refused.some((v) => v.startsWith('style-src-attr')), refused.join('; '))
      assert.ok(refused.some((v) => v.startsWith('script-src') && v.includes('blob')), refused.join('; '))
    } finally {
      await context.close()
      await server.close()
    }
  })
