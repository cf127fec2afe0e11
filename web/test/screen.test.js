// The show's canvas in headless Chromium, drawn with WebGL2 (SwiftShader) and
// with the 2D canvas (?no-webgl2): in every scaling mode and at two pixel
// ratios its pixels are the picture's own, each repeated over a whole
// multiple, and the picture is the native capture's; the CRT view still
// draws over it. TESSARINE_REFERENCE names a folder made by scripts/test-web
// with capture/ (the native capture of the show, keys 2 and Enter).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { PNG } from 'pngjs'
import { launchChromium } from './browser.js'
import { serve } from './server.js'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')
const reference = process.env.TESSARINE_REFERENCE
assert.ok(reference, 'TESSARINE_REFERENCE must name the native reference folder (scripts/test-web makes it)')

const kLayouts = [
  ['a desktop', { viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1 }],
  ['a phone held upright', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3 }],
]
const kDrawers = [['webgl2', ''], ['2d', '&no-webgl2']]

let server
let browser

before(async () => {
  server = await serve(dist)
  // WebGL2 on the processor, the same on every machine.
  browser = await launchChromium({ args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] })
})

after(async () => {
  await browser?.close()
  server?.close()
})

function captureRows() {
  const lines = readFileSync(join(reference, 'capture', 'frames.csv'), 'utf8').trim().split('\n').slice(1)
  return lines.map((line) => {
    const [tick, mode, effect, frame, file] = line.split(',')
    return { tick: Number(tick), mode, effect: effect || null, frame: Number(frame) || 0, file }
  })
}

async function openShow(layout, query) {
  const context = await browser.newContext(layout)
  const page = await context.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text())
  })
  await page.goto(`${server.url}/?fast${query}`)
  await page.waitForFunction(() => window.tessarineTest !== undefined)
  return { context, page, errors }
}

// The first canvas pixel that is not the picture's pixel under it, or null.
// The canvas must be a whole multiple of the picture in each direction.
function firstMismatch(canvas, picture) {
  const shown = Buffer.from(canvas.rgba, 'base64')
  const source = Buffer.from(picture.rgba, 'base64')
  assert.equal(canvas.width % picture.width, 0, `${canvas.width} across is a multiple of ${picture.width}`)
  assert.equal(canvas.height % picture.height, 0, `${canvas.height} down is a multiple of ${picture.height}`)
  const across = canvas.width / picture.width, down = canvas.height / picture.height
  for (let y = 0; y < canvas.height; ++y) {
    const row = Math.floor(y / down) * picture.width
    for (let x = 0; x < canvas.width; ++x) {
      const s = (row + Math.floor(x / across)) * 4, c = (y * canvas.width + x) * 4
      if (shown.readUInt32LE(c) !== source.readUInt32LE(s)) {
        return `canvas pixel (${x}, ${y}) is ${shown.readUInt32LE(c).toString(16)}, ` +
          `the picture's (${Math.floor(x / across)}, ${Math.floor(y / down)}) ${source.readUInt32LE(s).toString(16)}`
      }
    }
  }
  return null
}

// In each mode: the canvas against the picture now (the show waits at the
// menu or is paused); the picture's state.
async function assertEveryMode(page, what) {
  let shown
  for (const mode of ['sharp', 'integer', 'nearest']) {
    await page.selectOption('#scale', mode)
    shown = await page.evaluate(() => window.tessarineTest.canvasPixels())
    assert.equal(firstMismatch(shown.canvas, shown.picture), null, `${what}, ${mode}`)
  }
  return shown
}

function assertCaptured(shown, row, what) {
  const png = PNG.sync.read(readFileSync(join(reference, 'capture', row.file)))
  assert.deepEqual([shown.picture.width, shown.picture.height], [png.width, png.height], `${what}: size`)
  assert.ok(Buffer.from(shown.picture.rgba, 'base64').equals(png.data), `${what}: the picture differs from ${row.file}`)
}

for (const [drawer, query] of kDrawers) {
  for (const [name, layout] of kLayouts) {
    test(`drawn with ${drawer} on ${name}, the canvas shows the native pictures by whole multiples in every mode`,
      { timeout: 90_000 }, async () => {
        const rows = captureRows()
        const { context, page, errors } = await openShow(layout, query)
        await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
        const menu = await assertEveryMode(page, 'the menu')
        assert.equal(menu.canvas.drawer, drawer)
        assertCaptured(menu, rows[0], 'the menu')

        // A wireframe frame, the show paused on it: asked for before the key
        // is sent (an evaluate still on its way may come after the key, and
        // the unpaced show run past the frame), awaited after it.
        await page.evaluate(() => {
          window.cubePaused = window.tessarineTest.frameAt('cube', 50).then(() => window.tessarineShow.pause())
        })
        await page.keyboard.press('2')
        await page.evaluate(() => window.cubePaused)
        const cube = await assertEveryMode(page, 'the cube')
        const row = rows.find((r) => r.effect === cube.effect && r.frame === cube.frame)
        assert.ok(row, `the paused frame ${cube.effect} ${cube.frame} is in the capture`)
        assertCaptured(cube, row, `${cube.effect} frame ${cube.frame}`)
        assert.deepEqual(errors, [])
        await context.close()
      })
  }
}

test('the CRT view draws the picture over the WebGL2 screen, and off again shows the screen', { timeout: 60_000 },
  async () => {
    const { context, page, errors } = await openShow(kLayouts[0][1], '')
    await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    const shot = async () => PNG.sync.read(await page.locator('#stage').screenshot())
    const lit = (png) => {
      let count = 0
      for (let i = 0; i < png.data.length; i += 4) count += png.data[i] + png.data[i + 1] + png.data[i + 2] > 0
      return count
    }
    await page.focus('#scale')  // the canvas without its focus ring
    const plain = await shot()
    await page.check('#crt')
    const crt = await shot()
    assert.ok(lit(crt) > 0.1 * lit(plain), `the CRT view shows the menu (${lit(crt)} lit pixels, ${lit(plain)} without it)`)
    let differing = 0
    for (let i = 0; i < plain.data.length; i += 4) differing += plain.data.readUInt32LE(i) !== crt.data.readUInt32LE(i)
    assert.ok(differing > 0.01 * (plain.data.length / 4), `the CRT look: ${differing} pixels differ`)
    await page.uncheck('#crt')
    assert.ok((await shot()).data.equals(plain.data), 'without the CRT view the screen as before')
    assert.deepEqual(errors, [])
    await context.close()
  })
