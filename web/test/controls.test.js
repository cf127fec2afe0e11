// Each of the viewer's controls, used as a viewer uses it (a click, a drag of
// the slider, a choice in the list), and its effect where the viewer meets
// it: on the pixels the screen shows and on the sound that leaves the page.
// The sound is heard through two analysers that the test adds to the page's
// audio graph: one on the music as the device makes it, one on what goes to
// the speakers.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { readFile } from 'node:fs/promises'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { PNG } from 'pngjs'
import { launchChromium } from './browser.js'
import { serve } from './server.js'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')

// In the page before its own scripts: every worklet node's output and every
// node connected to the speakers also feed an analyser of the test's.
const kListen = `{
  const connect = AudioNode.prototype.connect
  window.heard = null
  AudioNode.prototype.connect = function (target, ...rest) {
    const context = this.context
    if (context instanceof AudioContext) {
      if (!window.heard || window.heard.context !== context) {
        window.heard = { context, made: new AnalyserNode(context, { fftSize: 8192 }), out: new AnalyserNode(context, { fftSize: 8192 }) }
      }
      if (this instanceof AudioWorkletNode) connect.call(this, window.heard.made)
      if (target === context.destination) connect.call(this, window.heard.out)
    }
    return connect.call(this, target, ...rest)
  }
  // The level (RMS) of the music as made and as sent to the speakers, over the same last 8192 frames.
  window.levels = () => {
    const level = (analyser) => {
      const samples = new Float32Array(analyser.fftSize)
      analyser.getFloatTimeDomainData(samples)
      let sum = 0
      for (const s of samples) sum += s * s
      return Math.sqrt(sum / samples.length)
    }
    return window.heard ? { made: level(window.heard.made), out: level(window.heard.out), state: window.heard.context.state } : null
  }
}`

let server
let browser

before(async () => {
  server = await serve(dist)
  // WebGL2 on the processor (the CRT view), and sound without a gesture.
  browser = await launchChromium({
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required'],
  })
})

after(async () => {
  await browser?.close()
  server?.close()
})

async function openPage(path, { viewport = { width: 1280, height: 960 } } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor: 1 })
  const page = await context.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  await page.addInitScript(kListen)
  await page.goto(`${server.url}${path}`)
  await page.waitForFunction(() => window.tessarineTest !== undefined)
  return { context, page, errors }
}

const shownPixels = async (page, selector) => PNG.sync.read(await page.locator(selector).screenshot())
const samePixels = (a, b) => a.width === b.width && a.height === b.height && a.data.equals(b.data)
// A few animation frames, for what the page draws to reach the screen.
const frames = (page, count) => page.evaluate(async (n) => {
  for (let i = 0; i < n; ++i) await new Promise((resolve) => requestAnimationFrame(resolve))
}, count)

// The ratio of the sound sent to the speakers to the sound made, once it is near `expected`.
async function heardRatio(page, expected) {
  const handle = await page.waitForFunction((want) => {
    const levels = window.levels()
    if (!levels || levels.made < 1e-3) return false
    const ratio = levels.out / levels.made
    return Math.abs(ratio - want) < 0.05 && { ...levels, ratio }
  }, expected, { timeout: 60_000 })
  return handle.jsonValue()
}

test('the sound controls act on the sound that leaves the page, pause on the picture and the sound together',
  { timeout: 180_000 }, async (t) => {
    const { context, page, errors } = await openPage('/')
    await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    await page.focus('#screen')
    await page.keyboard.press('7')
    await page.keyboard.press('Enter')
    await page.evaluate(() => window.tessarineTest.graphicsShown())
    t.diagnostic(`at full volume: ${JSON.stringify(await heardRatio(page, 1))}`)

    // The slider at half: half the sound reaches the speakers.
    await page.locator('#volume').fill('50')
    t.diagnostic(`the slider at 50: ${JSON.stringify(await heardRatio(page, 0.5))}`)
    // Sound off: nothing reaches them while the music plays on; sound on: half again.
    await page.click('#mute')
    assert.equal(await page.textContent('#mute'), 'Sound on')
    t.diagnostic(`sound off: ${JSON.stringify(await heardRatio(page, 0))}`)
    await page.click('#mute')
    assert.equal(await page.textContent('#mute'), 'Sound off')
    await heardRatio(page, 0.5)

    // Pause: the picture on the screen stands and the sound stops; resume: both go on.
    await page.click('#pause')
    assert.equal(await page.textContent('#pause'), 'Resume')
    await page.waitForFunction(() => window.levels().state === 'suspended')
    await frames(page, 3)
    const paused = await shownPixels(page, '#screen')
    await frames(page, 20)
    assert.ok(samePixels(paused, await shownPixels(page, '#screen')), 'the picture moved while paused')
    await page.click('#pause')
    assert.equal(await page.textContent('#pause'), 'Pause')
    await page.waitForFunction(() => window.levels().state === 'running')
    const moving = await page.waitForFunction(async () => {
      await new Promise((resolve) => requestAnimationFrame(resolve))
      return window.tessarineTest.state().tick
    })
    const tick = await moving.jsonValue()
    await page.waitForFunction((from) => window.tessarineTest.state().tick > from + 5, tick)
    assert.ok(!samePixels(paused, await shownPixels(page, '#screen')), 'the picture stood after resume')
    assert.deepEqual(errors, [])
    await context.close()
  })

test('the scaling list, the CRT box and fullscreen change what the screen shows; screenshot and share give it',
  { timeout: 180_000 }, async (t) => {
    const { context, page, errors } = await openPage('/?fast')
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url })
    await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    await page.focus('#screen')
    // The cube, paused: a still picture to look at.
    await page.evaluate(() => {
      window.still = window.tessarineTest.frameAt('cube', 50).then((shown) => {
        window.tessarineShow.pause()
        return shown
      })
    })
    await page.keyboard.press('2')
    await page.evaluate(() => window.still)
    // The picture last presented (an unpaced show may have run on a little before it held).
    const still = await page.evaluate(() => window.tessarineTest.canvasPixels())
    const picture = { width: still.picture.width, height: still.picture.height, rgba: Buffer.from(still.picture.rgba, 'base64') }
    await page.focus('#pause')  // the canvas's focus ring off the picture

    // Each scaling mode: the screen shows the picture at the canvas's size, each
    // screen pixel the picture's under it (sharp mode: filtered, so only its size).
    for (const mode of ['integer', 'nearest', 'sharp']) {
      await page.selectOption('#scale', mode)
      await page.focus('#pause')  // the choice gives the show the focus again
      await frames(page, 2)
      const box = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON())
      const shown = await shownPixels(page, '#screen')
      assert.deepEqual([shown.width, shown.height], [Math.round(box.width), Math.round(box.height)], mode)
      let apart = 0
      if (mode !== 'sharp') {
        for (let y = 0; y < shown.height; ++y) {
          for (let x = 0; x < shown.width; ++x) {
            const s = (y * shown.width + x) * 4
            // The picture's pixel under the screen pixel's centre.
            const px = Math.floor(((x + 0.5) * picture.width) / shown.width)
            const py = Math.floor(((y + 0.5) * picture.height) / shown.height)
            const p = (py * picture.width + px) * 4
            if ([0, 1, 2].some((k) => shown.data[s + k] !== picture.rgba[p + k])) ++apart
          }
        }
        // Where a picture pixel's edge falls on a screen pixel's centre it may take either side.
        assert.ok(apart <= 1e-3 * shown.width * shown.height, `${mode}: ${apart} screen pixels other than the picture's`)
      }
      t.diagnostic(`${mode}: ${shown.width}x${shown.height} on the screen, ${apart} pixels other than the picture's`)
    }

    // The CRT box: where WebGL2 draws, it is there, says nothing against it, and the screen shows the look.
    await page.waitForSelector('#crt-control:not([hidden])')
    assert.equal(await page.isEnabled('#crt'), true)
    assert.equal((await page.textContent('#crt-control')).trim(), 'CRT')
    const plain = await shownPixels(page, '#stage')
    await page.check('#crt')
    await page.focus('#pause')
    await frames(page, 2)
    const withCrt = await shownPixels(page, '#stage')
    let differ = 0
    for (let i = 0; i < plain.data.length; i += 4) if ([0, 1, 2].some((k) => plain.data[i + k] !== withCrt.data[i + k])) ++differ
    t.diagnostic(`the CRT look: ${differ} of ${plain.width * plain.height} screen pixels changed`)
    assert.ok(differ > 0.1 * plain.width * plain.height, `the CRT look changed ${differ} pixels`)
    await page.uncheck('#crt')
    await frames(page, 2)
    assert.ok(samePixels(plain, await shownPixels(page, '#stage')), 'the plain picture back')

    // Fullscreen: the viewer fills the screen, the picture as large as it fits.
    const before = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON())
    await page.click('#fullscreen')
    await page.waitForFunction(() => document.fullscreenElement?.id === 'viewer')
    const screen = await page.evaluate(() => [window.innerWidth, window.innerHeight])
    const full = await page.waitForFunction((b) => {
      const box = document.getElementById('screen').getBoundingClientRect()
      return (box.width !== b.width || box.height !== b.height || box.y !== b.y) && box.toJSON()
    }, before)
    t.diagnostic(`fullscreen: the screen ${screen}, the picture ${JSON.stringify(await full.jsonValue())} (before ${JSON.stringify(before)})`)
    await page.evaluate(() => document.exitFullscreen())
    await page.waitForFunction(() => document.fullscreenElement === null)

    // The screenshot button: the picture at its own size.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#screenshot')])
    const png = PNG.sync.read(await readFile(await download.path()))
    assert.ok(png.data.equals(picture.rgba), 'the screenshot is the picture shown')
    // Share: a link to the part on the screen.
    await page.click('#share')
    await page.waitForFunction(() => /Copied/.test(document.getElementById('note').textContent))
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${server.url}/?fast#device=none&from=cube`)
    assert.deepEqual(errors, [])
    await context.close()
  })

test('where WebGL2 cannot draw, the CRT box is there but off, and says why', { timeout: 60_000 }, async () => {
  const noWebgl = await launchChromium({ args: ['--disable-gpu', '--disable-webgl'] })
  try {
    const page = await noWebgl.newPage()
    await page.goto(`${server.url}/?fast`)
    await page.waitForSelector('#crt-control:not([hidden])')
    assert.equal(await page.isEnabled('#crt'), false)
    assert.match(await page.textContent('#crt-control'), /CRT \(.*WebGL2.*\)/)
    assert.match(await page.getAttribute('#crt-control', 'title'), /WebGL2/)
  } finally {
    await noWebgl.close()
  }
})
