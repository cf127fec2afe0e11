// The page as a viewer meets it, in headless Chromium: on a desktop and on a
// phone held both ways (touch only), the taps from the menu to the end, the
// keyboard rules, the controls and their names, the scaling's sizes and the
// links that say how to start, whose devices and parts are those of the
// native program ($BUILD_DIR or build/).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { readFile } from 'node:fs/promises'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { PNG } from 'pngjs'
import { launchChromium } from './browser.js'
import { serve } from './server.js'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')
const native = resolve(here, '..', '..', process.env.BUILD_DIR ?? 'build', 'tessarine')

// The names the native program's messages give for a value that is no
// device and no part: "auto, none, ..." and "intro, ...".
function nativeNames(option) {
  const refused = spawnSync(native, ['--headless', `--${option}=?`], { encoding: 'utf8' })
  const names = refused.stderr.match(new RegExp(`^tessarine: --${option} takes [^(]*\\(([^)]*)\\)`))
  assert.ok(refused.status === 64 && names, `${native} --${option}=?: ${refused.status} ${refused.stderr}`)
  return names[1]
}

const kDesktop = { viewport: { width: 1280, height: 960 }, deviceScaleFactor: 1 }
// The viewer's keys, one table for the native window and the page.
const kViewerKeys = JSON.parse(readFileSync(join(here, '..', '..', 'platform', 'host', 'viewer_keys.json'), 'utf8'))
const kPhone = { deviceScaleFactor: 3, isMobile: true, hasTouch: true }

let server
let browser
let downloads

before(async () => {
  server = await serve(dist)
  downloads = mkdtempSync(join(tmpdir(), 'tessarine-viewer-'))
  browser = await launchChromium({ args: ['--disable-gpu'], downloadsPath: downloads })
})

after(async () => {
  await browser?.close()
  server?.close()
  if (downloads) rmSync(downloads, { recursive: true, force: true })
})

// A page in a context of its own, held (?hold) until the test has asked for
// what it wants to see: `wanted` are calls of window.tessarineTest.
async function openPage(profile, path, ...wanted) {
  const context = await browser.newContext({ ...profile, acceptDownloads: true })
  const page = await context.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text())
  })
  const [base, hash = ''] = path.split('#')
  await page.goto(`${server.url}${base}${base.includes('?') ? '&' : '?'}hold${hash ? `#${hash}` : ''}`)
  await page.waitForFunction(() => window.tessarineTest !== undefined)
  await page.evaluate((calls) => {
    window.seen = Promise.all(calls.map(([name, ...args]) => window.tessarineTest[name](...args)))
  }, wanted)
  await page.evaluate(() => window.tessarineTest.start())
  return { context, page, errors, seen: page.evaluate(() => window.seen) }
}

const when = (page, name, ...args) => page.evaluate(([n, a]) => window.tessarineTest[n](...a), [name, args])
const menu = (page) => when(page, 'textShown', 'Choose the sound device')

// The canvas's place in CSS and device pixels.
const canvasBox = (page) => page.evaluate(() => {
  const box = document.getElementById('screen').getBoundingClientRect()
  const ratio = window.devicePixelRatio
  return { x: box.x, y: box.y, width: box.width, height: box.height, bottom: box.bottom, ratio,
    device: [box.x * ratio, box.y * ratio, box.width * ratio, box.height * ratio] }
})

// Taps text cell (column, row) of the 80x25 screen.
async function tapCell(page, column, row) {
  const box = await canvasBox(page)
  await page.touchscreen.tap(box.x + ((column + 0.5) * box.width) / 80, box.y + ((row + 0.5) * box.height) / 25)
}

// The text screen's row holding `text`.
const rowOf = (screen, text) => screen.text.split('\n').findIndex((line) => line.includes(text))

// Integer mode as the native scaler's rule says, worked out another way: of
// all the whole multiples that fit, those within 1 % of 4:3 by area, else by
// their distance from 4:3.
function nativeInteger(sw, sh, width, height) {
  const fits = []
  for (let x = 1; x * sw <= width; ++x)
    for (let y = 1; y * sh <= height; ++y) fits.push({ x, y, off: Math.abs(Math.log((3 * x * sw) / (4 * y * sh))) })
  if (fits.length === 0) return [0, 0]
  const within = fits.filter((f) => f.off <= Math.log(1.01))
  const order = within.length
    ? (a, b) => b.x * b.y - a.x * a.y || a.off - b.off
    : (a, b) => (Math.abs(a.off - b.off) > 1e-12 ? a.off - b.off : b.x * b.y - a.x * a.y)
  const best = (within.length ? within : fits).sort(order)[0]
  return [best.x * sw, best.y * sh]
}

test('integer mode gives the native whole multiples, sharp a whole prescale, both on whole device pixels',
  { timeout: 60_000 }, async () => {
    const { context, page, errors } = await openPage(kDesktop, '/?fast&scale=integer')
    await menu(page)
    const sizes = []
    for (let width = 320; width <= 3840; width += 137) {
      for (const height of [200, 240, 400, 599, 600, 720, 1080, 1199, 1440, 2160]) sizes.push([width, height])
    }
    const paged = await page.evaluate(async (areas) => {
      // The module under the name the build gave it (its content's hash).
      const url = performance.getEntriesByType('resource').map((e) => e.name)
        .find((name) => /\/layout(\.[0-9a-f]+)?\.js$/.test(name))
      const { integerScale } = await import(url)
      return areas.map(([w, h]) => [[320, 200], [720, 400]].map(([sw, sh]) => {
        const { x, y } = integerScale(sw, sh, w, h)
        return [x * sw, y * sh]
      }))
    }, sizes)
    sizes.forEach(([w, h], i) => {
      assert.deepEqual(paged[i][0], nativeInteger(320, 200, w, h), `graphics in ${w}x${h}`)
      assert.deepEqual(paged[i][1], nativeInteger(720, 400, w, h), `text in ${w}x${h}`)
    })
    // The native scaler's own cases (tests/host/picture/test_scaler.cpp).
    for (const [sw, sh, w, h, expected] of [[320, 200, 1920, 1440, [1600, 1200]], [320, 200, 1440, 1080, [1280, 1000]],
      [320, 200, 960, 720, [960, 600]], [320, 200, 1000, 700, [960, 600]], [720, 400, 1440, 1080, [1440, 800]],
      [720, 400, 2880, 2160, [2160, 1600]]]) {
      assert.deepEqual(nativeInteger(sw, sh, w, h), expected, `the native case ${sw}x${sh} in ${w}x${h}`)
    }

    assert.deepEqual(errors, [])
    await context.close()

    // On the page: the text screen in the largest 4:3 area of the picture's
    // box; integer mode's multiples in the whole box (at 1600x960 the box,
    // some 1600x850, holds 2 x 2, where its 4:3 part holds only 1 x 1).
    for (const [mode, ratio, width] of [['integer', 1, 1280], ['integer', 1.5, 1111], ['integer', 2, 1500],
      ['integer', 1, 1600], ['sharp', 1.25, 1283], ['sharp', 3, 390], ['nearest', 2, 999]]) {
      const opened = await openPage({ viewport: { width, height: 960 }, deviceScaleFactor: ratio }, `/?fast&scale=${mode}`)
      await menu(opened.page)
      const [area, whole] = await opened.page.evaluate(() => {
        const box = document.getElementById('stage').getBoundingClientRect()
        const r = window.devicePixelRatio
        const [w, h] = [Math.floor(box.width * r), Math.floor(box.height * r)]
        return [w * 3 <= h * 4 ? [w, Math.floor((w * 3) / 4)] : [Math.floor((h * 4) / 3), h], [w, h]]
      })
      const view = await opened.page.evaluate(() => window.tessarineTest.view())
      const box = await canvasBox(opened.page)
      const what = `${mode} at ${width}x960, ratio ${ratio}`
      const shown = box.device.slice(2).map(Math.round)
      if (mode === 'integer') assert.deepEqual(shown, nativeInteger(720, 400, ...whole), `${what}: ${whole}`)
      else assert.deepEqual(shown, area, `${what}: the 4:3 area`)
      if (mode === 'sharp') {
        assert.deepEqual(view.pixels, [Math.max(1, Math.floor(area[0] / 720)) * 720, Math.max(1, Math.floor(area[1] / 400)) * 400], what)
      }
      // Layout works in 1/64 CSS pixels; painting puts such a box on whole device pixels.
      for (const v of box.device) {
        assert.ok(Math.abs(v - Math.round(v)) <= ratio / 64 + 1e-9, `${what}: on device pixels: ${box.device}`)
      }
      assert.deepEqual(opened.errors, [])
      await opened.context.close()
    }
  })

for (const [name, viewport] of [['upright', { width: 390, height: 844 }], ['on its side', { width: 844, height: 390 }]]) {
  test(`a phone ${name}, touch only: taps from the menu through the settings to the end`,
    { timeout: 120_000 }, async (t) => {
      const { context, page, errors } = await openPage({ ...kPhone, viewport }, '/?fast')
      const screen = await menu(page)

      // The layout: 4:3 across the whole width with the controls below, or the screen's whole height.
      const box = await canvasBox(page)
      const bar = await page.evaluate(() => document.getElementById('bar').getBoundingClientRect().toJSON())
      t.diagnostic(`${viewport.width}x${viewport.height}: picture ${box.width}x${box.height} at ${box.x},${box.y}, ` +
        `controls ${bar.width}x${bar.height} at ${bar.x},${bar.y}`)
      assert.ok(Math.abs(box.width * 3 - box.height * 4) <= 4 / box.ratio, `4:3: ${box.width}x${box.height}`)
      if (viewport.width < viewport.height) {
        assert.ok(box.width >= viewport.width - 1, `full width: ${box.width}`)
        assert.ok(bar.y >= box.bottom - 0.5, `controls below: ${bar.y} < ${box.bottom}`)
      } else {
        assert.ok(box.height >= viewport.height - 1, `full height: ${box.height}`)
        assert.ok(bar.x >= box.x + box.width - 0.5, `controls beside: ${bar.x}`)
        assert.ok(bar.x + bar.width <= viewport.width + 0.5 && bar.y + bar.height <= viewport.height + 0.5,
          'the controls on the screen')
      }
      assert.equal(await page.evaluate(() => window.tessarineTest.state().music), null)

      // Sound Blaster 16, by its row; then its further menu by taps.
      await tapCell(page, 20, rowOf(screen, 'Sound Blaster 16'))
      const settings = await when(page, 'textShown', 'Left/Right changes')
      const row = rowOf(settings, 'Interrupt:')
      const before = settings.text.split('\n')[row]
      await tapCell(page, 20, row)  // chooses the field
      await tapCell(page, 60, row)  // its next value
      const changed = await page.waitForFunction(([r, b]) => {
        const line = window.tessarineTest.state().text.split('\n')[r]
        return line !== b && line
      }, [row, before])
      assert.match(await changed.jsonValue(), /Interrupt: \d+/)
      assert.ok(await page.isVisible('#keypad'), 'the menu keys on a touch screen')
      // Asked for before the tap, so that the unpaced show cannot run past it.
      const shown = when(page, 'graphicsShown')
      await page.tap('#keypad button[data-key="Enter"]')

      const graphics = await shown
      assert.equal(graphics.effect, 'plasma')
      assert.equal(await page.isVisible('#keypad'), false)
      // The first tap let the sound start.
      const music = await page.waitForFunction(() => window.tessarineTest.state().music?.started &&
        window.tessarineTest.state().music)
      assert.deepEqual(await music.jsonValue(), { device: 5, rate: 44100, state: 'running', started: true, skip: 0 })

      await when(page, 'textShown', 'press enter to confirm')
      await tapCell(page, 40, 12)
      assert.equal((await when(page, 'ended')).status, 0)
      assert.deepEqual(errors, [])
      await context.close()
    })
}

test('the show takes only its keys while it has the focus; Tab goes on to the controls; the browser keeps its keys',
  { timeout: 90_000 }, async () => {
    const { context, page, errors } = await openPage(kDesktop, '/?fast')
    await menu(page)
    await page.focus('#screen')
    // Dispatched on the canvas, cancelable: whether the page prevents the browser's action.
    const prevented = (keys) => page.evaluate((list) => list.map(([key, modifiers]) => {
      const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...modifiers })
      document.getElementById('screen').dispatchEvent(event)
      return event.defaultPrevented
    }), keys)
    const browserKeys = [['F5'], ['r', { ctrlKey: true }], ['w', { ctrlKey: true }], ['l', { ctrlKey: true }], ['F11'],
      ['Tab', { ctrlKey: true }], ['Tab'], ['F12'], ['a'], [' ']]
    assert.deepEqual(await prevented(browserKeys), browserKeys.map(() => false), 'keys the menu does not read')
    assert.deepEqual(await prevented([['ArrowDown'], ['ArrowUp']]), [true, true], 'the menu keys')

    // The focus ring, and Tab from the show to its first control.
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('screen')).outlineStyle), 'solid')
    await page.keyboard.press('Tab')
    assert.equal(await page.evaluate(() => document.activeElement.id), 'pause')
    // A digit on a control never reaches the show: the speaker, chosen afterwards on the show, plays.
    await page.keyboard.press('7')
    await page.keyboard.press('Shift+Tab')
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen')
    await page.keyboard.press('3')
    await when(page, 'graphicsShown')
    assert.equal((await page.evaluate(() => window.tessarineTest.state().music)).device, 1)

    // The viewer's keys on the show: P pauses and resumes.
    await page.keyboard.press('p')
    assert.equal(await page.textContent('#pause'), 'Resume')
    assert.equal(await page.evaluate(() => window.tessarineShow.isPaused()), true)
    // Held: the retrace does not move over a few animation frames.
    const frames = (n) => page.evaluate(async (count) => {
      for (let i = 0; i < count; ++i) await new Promise((resolve) => requestAnimationFrame(resolve))
      return window.tessarineTest.state().tick
    }, n)
    const held = await frames(2)
    assert.equal(await frames(6), held, 'paused')
    await page.keyboard.press('p')
    assert.equal(await page.evaluate(() => window.tessarineShow.isPaused()), false)
    await page.keyboard.press('m')
    assert.equal(await page.textContent('#mute'), 'Sound on')

    // On the end screen any key but the viewer's ends the show.
    await when(page, 'textShown', 'press enter to confirm')
    assert.deepEqual(await prevented([['F5'], ['r', { ctrlKey: true }]]), [false, false], 'the browser keys at the end')
    await page.keyboard.press('x')
    assert.equal((await when(page, 'ended')).status, 0)
    assert.deepEqual(errors, [])
    await context.close()
  })

test('the viewer\'s keys act only on the show and its controls: on the bare page and in the scaling list they do nothing',
  { timeout: 90_000 }, async () => {
    const { context, page, errors } = await openPage(kDesktop, '/?fast')
    await menu(page)
    const state = () => page.evaluate(() => ({
      paused: window.tessarineShow.isPaused(), muted: window.tessarineShow.muted, volume: window.tessarineShow.volume,
      fullscreen: document.fullscreenElement?.id ?? null, scale: document.getElementById('scale').value,
    }))
    const untouched = await state()
    // Dispatched where the focus is, cancelable: whether the page took the key from the browser.
    const prevented = (key) => page.evaluate((k) => {
      const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true })
      ;(document.activeElement ?? document.body).dispatchEvent(event)
      return event.defaultPrevented
    }, key)
    let downloads = 0
    page.on('download', () => ++downloads)
    // The bare page: no key of the table acts, none is taken from the browser.
    await page.evaluate(() => document.activeElement.blur())
    assert.equal(await page.evaluate(() => document.activeElement), await page.evaluate(() => document.body))
    for (const { page: keys } of kViewerKeys.actions) {
      for (const name of keys) {
        await page.keyboard.press(pressed(name))
        assert.equal(await prevented(pressed(name)), false, `${name} on the bare page`)
      }
    }
    assert.deepEqual(await state(), untouched, 'the bare page')
    // In the scaling list a letter stays the list's (it chooses an entry by its first letter).
    await page.focus('#scale')
    await page.keyboard.press('p')
    assert.equal((await state()).paused, false, 'P in the scaling list')
    // On a control and on the show they act: the first screenshot is the show's Shift+S, so S made none.
    await page.focus('#mute')
    await page.keyboard.press('p')
    assert.equal((await state()).paused, true, 'P on a control')
    await page.keyboard.press('p')
    await page.focus('#screen')
    const [file] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Shift+S')])
    assert.equal(file.suggestedFilename(), 'tessarine-0001.png', 'the first screenshot')
    assert.equal(downloads, 1)
    await page.keyboard.press('Escape')
    assert.equal((await when(page, 'ended')).status, 0)
    assert.deepEqual(errors, [])
    await context.close()
  })

// A PNG's pixels more than `levels` apart from another's of the same size in
// a colour (all of them when the sizes differ).
function differingPixels(a, b, levels = 1) {
  if (a.width !== b.width || a.height !== b.height) return a.width * a.height
  let differ = 0
  for (let i = 0; i < a.data.length; i += 4) {
    if ([0, 1, 2].some((k) => Math.abs(a.data[i + k] - b.data[i + k]) > levels)) ++differ
  }
  return differ
}
// The share of a screenshot as seen that may differ from the screen by more
// than a level: the screenshot draws the canvas again as the browser enlarges
// it, and where a source pixel's edge falls on a device pixel's centre the
// two may take either side (some 90 of a million pixels by nearest pixel).
const kSeenApart = 1e-3

// What the screen shows of an element, as a PNG.
const shownPixels = async (page, selector) => PNG.sync.read(await page.locator(selector).screenshot())

// A key of the table as Playwright presses it: a letter as typed without Shift.
const pressed = (name) => (name.length === 1 ? name.toLowerCase() : name)

test('every page key of the viewer\'s table does its action on the end screen, which none of them ends; the help names them',
  { timeout: 90_000 }, async () => {
    const { context, page, errors } = await openPage(kDesktop, '/?fast&scale=nearest')
    await menu(page)
    // The help's sentence and the buttons' shortcuts, from the table.
    const help = await page.textContent('#viewer-keys')
    for (const { page: keys, does } of kViewerKeys.actions) {
      assert.ok(help.includes(`${keys.join(' or ')} ${does}`), `the help says ${keys.join(' or ')} ${does}: ${help}`)
    }
    for (const [id, action] of [['pause', 'pause'], ['mute', 'mute'], ['fullscreen', 'fullscreen'], ['screenshot', 'rawScreenshot']]) {
      const keys = kViewerKeys.actions.find((row) => row.action === action).page.join(' ')
      assert.equal(await page.getAttribute(`#${id}`, 'aria-keyshortcuts'), keys, `#${id}`)
    }

    await page.focus('#screen')
    await page.keyboard.press('2')
    const screen = await when(page, 'textShown', 'press enter to confirm')
    const state = () => page.evaluate(() => ({
      paused: window.tessarineShow.isPaused(), muted: window.tessarineShow.muted, volume: window.tessarineShow.volume,
      fullscreen: document.fullscreenElement?.id ?? null, status: window.tessarineTest.state().status,
    }))
    const step = kViewerKeys.volumeStep / 100
    const keyOf = (action) => pressed(kViewerKeys.actions.find((row) => row.action === action).page[0])
    let screenshots = 0
    // A screenshot's PNG, from the key to the download.
    const download = async (key) => {
      const [file] = await Promise.all([page.waitForEvent('download'), page.keyboard.press(key)])
      assert.equal(file.suggestedFilename(), `tessarine-${String(++screenshots).padStart(4, '0')}.png`)
      return PNG.sync.read(await readFile(await file.path()))
    }
    for (const { action, page: keys } of kViewerKeys.actions) {
      for (const name of keys) {
        const key = pressed(name)
        const what = `${action} by ${name}`
        if (action === 'pause') {
          await page.keyboard.press(key)
          assert.equal((await state()).paused, true, what)
          assert.equal(await page.textContent('#pause'), 'Resume', what)
          await page.keyboard.press(key)
          assert.equal((await state()).paused, false, what)
        } else if (action === 'mute') {
          await page.keyboard.press(key)
          assert.equal((await state()).muted, true, what)
          assert.equal(await page.textContent('#mute'), 'Sound on', what)
          await page.keyboard.press(key)
          assert.equal((await state()).muted, false, what)
        } else if (action === 'fullscreen') {
          const before = await canvasBox(page)
          await page.keyboard.press(key)
          await page.waitForFunction(() => document.fullscreenElement?.id === 'viewer')
          await page.keyboard.press(key)
          await page.waitForFunction(() => document.fullscreenElement === null)
          // The picture back in its place, laid out again.
          await page.waitForFunction(([width, height]) => {
            const box = document.getElementById('screen').getBoundingClientRect()
            return box.width === width && box.height === height
          }, [before.width, before.height])
        } else if (action === 'screenshot') {
          // As seen: what the screen shows of the canvas, pixel for pixel. On
          // a control (the viewer's keys work there too), so that the
          // canvas's focus ring is not on the screen.
          await page.focus('#pause')
          const png = await download(key)
          const apart = differingPixels(png, await shownPixels(page, '#screen'))
          assert.ok(apart <= kSeenApart * png.width * png.height, `${what}: ${apart} pixels other than shown`)
          await page.focus('#screen')
        } else if (action === 'rawScreenshot') {
          const png = await download(key)
          assert.deepEqual([png.width, png.height], [720, 400], what)
          assert.ok(png.data.equals(Buffer.from(screen.picture.rgba, 'base64')), `${what}: the picture at its own size`)
        } else if (action === 'volumeUp' || action === 'volumeDown') {
          // Down first, so that up has room to go.
          const up = action === 'volumeUp'
          await page.keyboard.press(up ? keyOf('volumeDown') : key)
          assert.ok(Math.abs((await state()).volume - (1 - step)) < 1e-9, `${what}: a step down`)
          assert.equal(await page.inputValue('#volume'), String(100 - kViewerKeys.volumeStep), what)
          await page.keyboard.press(up ? key : keyOf('volumeUp'))
          assert.equal((await state()).volume, 1, `${what}: a step up`)
        } else {
          assert.fail(`the test does not know the action ${action}`)
        }
        assert.equal((await state()).status, null, `${what} ended the end screen`)
      }
    }
    // Held: the volume keys step again as the keyboard repeats them, the others do not.
    for (const [action, repeats] of [['volumeDown', 2], ['mute', 1]]) {
      await page.keyboard.down(keyOf(action))
      await page.keyboard.down(keyOf(action))  // repeated
      await page.keyboard.up(keyOf(action))
      const now = await state()
      if (action === 'mute') assert.equal(now.muted, true, 'mute held')
      else assert.ok(Math.abs(now.volume - (1 - repeats * step)) < 1e-9, `volume down held: ${now.volume}`)
    }
    assert.equal((await state()).status, null, 'a held key ended the end screen')
    // Any other key ends it.
    await page.keyboard.press('x')
    assert.equal((await when(page, 'ended')).status, 0)
    assert.deepEqual(errors, [])
    await context.close()
  })

test('the screenshot as seen is what the screen shows, in each scaling mode and with the CRT view',
  { timeout: 90_000 }, async (t) => {
    // WebGL2 on the processor, for the CRT view.
    const crtBrowser = await launchChromium({ args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
      downloadsPath: downloads })
    try {
      for (const mode of ['sharp', 'integer', 'nearest']) {
        const context = await crtBrowser.newContext({ ...kDesktop, acceptDownloads: true })
        const page = await context.newPage()
        const errors = []
        page.on('pageerror', (error) => errors.push(error.message))
        await page.goto(`${server.url}/?fast&hold&scale=${mode}`)
        await page.waitForFunction(() => window.tessarineTest !== undefined)
        await page.evaluate(() => {
          window.seen = window.tessarineTest.textShown('Choose the sound device')
          window.tessarineTest.start()
        })
        await page.evaluate(() => window.seen)
        const views = [['#screen', false], ['#crt-view', true]]
        for (const [selector, crt] of views) {
          if (crt) {
            await page.waitForSelector('#crt-control:not([hidden])')
            assert.equal(await page.isEnabled('#crt'), true, `no CRT view: ${await page.textContent('#crt-control')}`)
            await page.check('#crt')
          }
          // The key on a control, so that the canvas's focus ring is not on the screen.
          await page.focus('#pause')
          const [file] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('s')])
          const png = PNG.sync.read(await readFile(await file.path()))
          const shown = await shownPixels(page, selector)
          assert.deepEqual([png.width, png.height], [shown.width, shown.height], `${mode}, ${selector}: the size shown`)
          const apart = differingPixels(png, shown)
          t.diagnostic(`${mode}, ${selector}: ${apart} of ${png.width * png.height} pixels more than a level apart`)
          assert.ok(apart <= kSeenApart * png.width * png.height, `${mode}, ${selector}: ${apart} pixels other than shown`)
        }
        assert.deepEqual(errors, [])
        await context.close()
      }
    } finally {
      await crtBrowser.close()
    }
  })

test('the controls have names, the screenshot is the picture at its own size, the share link names the part',
  { timeout: 60_000 }, async () => {
    const { context, page, errors } = await openPage(kDesktop, '/?fast')
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url })
    const screen = await menu(page)
    for (const name of ['Pause', 'Sound off', 'Fullscreen', 'Screenshot', 'Share link']) {
      assert.equal(await page.getByRole('button', { name, exact: true }).count(), 1, `the ${name} button`)
    }
    assert.equal(await page.getByRole('slider', { name: 'Volume' }).count(), 1)
    assert.equal(await page.getByRole('combobox', { name: 'Scaling' }).count(), 1)
    assert.equal(await page.getByRole('application', { name: 'The show' }).count(), 1)
    assert.match(await page.getByRole('application', { name: 'The show' }).getAttribute('aria-describedby'), /about/)

    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')])
    assert.equal(download.suggestedFilename(), 'tessarine-0001.png')
    const png = PNG.sync.read(await readFile(await download.path()))
    assert.deepEqual([png.width, png.height], [720, 400])
    assert.ok(png.data.equals(Buffer.from(screen.picture.rgba, 'base64')), 'the picture as shown')

    await page.click('#share')
    await page.waitForFunction(() => /Copied/.test(document.getElementById('note').textContent))
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${server.url}/?fast&hold#from=intro`)
    assert.deepEqual(errors, [])
    await context.close()
  })

test('a link chooses the device and starts at a part; what it gets wrong is said and ignored',
  { timeout: 90_000 }, async () => {
    // A device: the menu first, then the show with it.
    let { context, page, errors } = await openPage(kDesktop, '/?fast#device=speaker')
    await menu(page)
    await when(page, 'graphicsShown')
    assert.equal((await page.evaluate(() => window.tessarineTest.state().music)).device, 1)
    assert.deepEqual(errors, [])
    await context.close();

    // A part: the show is hidden until it, then shown from its first retrace.
    ({ context, page, errors } = await openPage(kDesktop, '/?fast#device=blaster-16&from=star'))
    // Paused at once, in the page: the unpaced show would be past the star by
    // the time the share button is clicked, and the link names the part shown.
    const star = await page.evaluate(() => window.tessarineTest.pauseAt('star', 1))
    assert.equal(star.effect, 'star')
    await page.waitForFunction(() => /Started at star, with its music/.test(document.getElementById('note').textContent))
    assert.equal(await page.evaluate(() => document.getElementById('screen').style.opacity), '')
    // The sound was never turned off for it.
    assert.equal(await page.textContent('#mute'), 'Sound off')
    await page.click('#share')
    await page.waitForFunction(() => /Copied/.test(document.getElementById('note').textContent))
    assert.match(await page.textContent('#note'), /#device=blaster-16&from=star/)
    assert.deepEqual(errors, [])
    await context.close();

    // Nonsense: said, and the show starts as without it (the menu waits for its key).
    ({ context, page, errors } = await openPage(kDesktop, '/?fast&scale=bilinear&volume=x#device=blaster-64&from=12'))
    await menu(page)
    const note = await page.textContent('#note')
    for (const bad of ['?scale=bilinear', '?volume=x', '#device=blaster-64', '#from=12']) assert.ok(note.includes(bad), `${bad}: ${note}`)
    // The devices and the parts it knows are the native program's, in its order.
    assert.ok(note.includes(`#device=blaster-64 is no device (${nativeNames('device')})`), note)
    assert.ok(note.includes(`#from=12 is no part of the show (${nativeNames('from')})`), note)
    assert.equal(await page.inputValue('#scale'), 'sharp')
    await page.focus('#screen')
    await page.keyboard.press('Escape')
    assert.equal((await when(page, 'ended')).status, 0)
    assert.deepEqual(errors, [])
    await context.close()
  })
