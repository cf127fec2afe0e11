// The show in headless Chromium against the native program's headless run:
// the page must show the same pictures, pixel for pixel.
// TESSARINE_REFERENCE names a folder made by scripts/test-web: capture/ (the
// native capture of the whole show, keys 2 and Enter), show.txt (that run's
// last screen) and no-pcx.txt (the last screen when sh.pcx is missing).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { PNG } from 'pngjs'
import { firstSound, thirdOctaveLevels } from './bands.js'
import { launchChromium } from './browser.js'
import { serve } from './server.js'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')
const reference = process.env.TESSARINE_REFERENCE
assert.ok(reference, 'TESSARINE_REFERENCE must name the native reference folder (scripts/test-web makes it)')

let server
let browser
let profile

before(async () => {
  server = await serve(dist)
  profile = mkdtempSync(join(tmpdir(), 'tessarine-chromium-'))
  browser = await launchChromium({ profile, args: ['--disable-gpu'] })
})

after(async () => {
  await browser?.close()
  server?.close()
  if (profile) rmSync(profile, { recursive: true, force: true })
})

// The native capture's rows by effect and frame, and its first rows.
function captureRows() {
  const lines = readFileSync(join(reference, 'capture', 'frames.csv'), 'utf8').trim().split('\n').slice(1)
  return lines.map((line) => {
    const [tick, mode, effect, frame, file] = line.split(',')
    return { tick: Number(tick), mode, effect, frame: Number(frame), file }
  })
}

function capturedRgba(row) {
  return PNG.sync.read(readFileSync(join(reference, 'capture', row.file))).data
}

// FNV-1a over the picture's 32-bit words, as the page's record has it.
function pictureHash(rgba) {
  const words = new Uint32Array(new Uint8Array(rgba).buffer)  // a copy, aligned
  let hash = 0x811c9dc5
  for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ words[i], 0x01000193) >>> 0
  return hash
}

function pageRgba(shown) {
  return Buffer.from(shown.picture.rgba, 'base64')
}

function assertSamePicture(shown, row, what) {
  const png = PNG.sync.read(readFileSync(join(reference, 'capture', row.file)))
  assert.deepEqual([shown.picture.width, shown.picture.height], [png.width, png.height], `${what}: size`)
  assert.ok(pageRgba(shown).equals(capturedRgba(row)), `${what}: the canvas differs from ${row.file}`)
}

// The page waits (?hold) until the test has asked for what it wants to see:
// `wanted` are calls of window.tessarineTest, whose answers `seen` gives.
async function openShow(path, ...wanted) {
  const page = await browser.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  // A file the server lacks is the browser's report, not the page's error.
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text())
  })
  await page.goto(`${server.url}${path}${path.includes('?') ? '&' : '?'}hold`)
  await page.waitForFunction(() => window.tessarineTest !== undefined)
  await page.evaluate((calls) => {
    window.seen = Promise.all(calls.map(([name, ...args]) => window.tessarineTest[name](...args)))
  }, wanted)
  await page.evaluate(() => window.tessarineTest.start())
  return { page, errors, seen: page.evaluate(() => window.seen) }
}

test('the page shows the banner, takes the device key and shows the effects as the native program does',
  { timeout: 120_000 }, async () => {
    const rows = captureRows()
    const first = (predicate) => rows.find(predicate)
    const { page, errors } = await openShow('/?fast&record')

    const menu = await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    assert.match(menu.text, /Module Player/)
    assertSamePicture(menu, rows[0], 'the device menu')

    // Asked for before the key, so that the unpaced show cannot run past them:
    // the page holds the question before the key is sent (an evaluate still on
    // its way may come after the key, as on a busy machine it does), and the
    // answers are awaited after it.
    const chosen = [['plasma', 1], ['cube', 100], ['tunnel', 250], ['star', 600]]
    await page.evaluate((wanted) => {
      window.chosenShown = Promise.all([
        window.tessarineTest.graphicsShown(),
        ...wanted.map(([effect, frame]) => window.tessarineTest.frameAt(effect, frame)),
      ])
    }, chosen)
    await page.keyboard.press('2')
    const [graphics, ...effects] = await page.evaluate(() => window.chosenShown)

    assertSamePicture(graphics, first((row) => row.mode === 'graphics'), 'the first graphics frame')
    assert.equal(graphics.tick, first((row) => row.mode === 'graphics').tick)
    effects.forEach((shown, i) => {
      const [effect, frame] = chosen[i]
      const row = first((r) => r.effect === effect && r.frame === frame)
      assert.equal(shown.tick, row.tick, `${effect} frame ${frame}: tick`)
      assertSamePicture(shown, row, `${effect} frame ${frame}`)
    })

    const endScreen = await page.evaluate(() => window.tessarineTest.textShown('press enter to confirm'))
    assertSamePicture(endScreen, first((row) => row.tick > effects.at(-1).tick && row.mode === 'text'), 'the end screen')
    assert.match((await page.evaluate(() => window.tessarineTest.view())).status, /press any key/)
    await page.keyboard.press('Enter')
    const end = await page.evaluate(() => window.tessarineTest.ended())
    assert.equal(end.status, 0)
    const ended = await page.evaluate(() => window.tessarineTest.view())
    assert.match(ended.status, /ended.*watch it again/i)
    assert.ok(ended.again, 'the Watch again button')
    assert.equal(end.text, readFileSync(join(reference, 'show.txt'), 'utf8'))

    // Every retrace of the show, not only the chosen ones.
    const recorded = new Map(await page.evaluate(() => window.tessarineTest.recorded()))
    assert.deepEqual([...recorded.keys()], rows.map((row) => row.tick), 'the retraces shown')
    const hashes = new Map()
    for (const row of rows) {
      if (!hashes.has(row.file)) hashes.set(row.file, pictureHash(capturedRgba(row)))
      assert.equal(recorded.get(row.tick), hashes.get(row.file), `tick ${row.tick} (${row.effect || row.mode} ${row.frame || ''}) differs from ${row.file}`)
    }
    assert.deepEqual(errors, [])
    await page.close()
  })

test('without sh.pcx the page ends on the runtime error line, as the native program does',
  { timeout: 60_000 }, async () => {
    const { page, errors } = await openShow('/without-sh.pcx/?fast')
    await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    await page.keyboard.press('2')
    const end = await page.evaluate(() => window.tessarineTest.ended())
    assert.equal(end.status, 2)
    assert.equal(end.text, readFileSync(join(reference, 'no-pcx.txt'), 'utf8'))
    assert.match(end.text, /^Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.$/m)
    assert.deepEqual(errors, [])
    await page.close()
  })

test('without vortan_9.mod the page reports it, shows no menu and runs the show silently',
  { timeout: 60_000 }, async () => {
    const { page, errors, seen } = await openShow('/without-vortan_9.mod/?fast',
      ['textShown', 'vortan_9.mod not found'], ['graphicsShown'])
    const [report, graphics] = await seen
    assert.doesNotMatch(report.text, /Choose the sound device/)
    assert.equal(graphics.effect, 'plasma')
    assert.equal((await page.evaluate(() => window.tessarineTest.state())).music, null)
    assert.deepEqual(errors, [])
    await page.close()
  })

test('at its own pace the page plays the music of the chosen device and reaches the effects',
  { timeout: 60_000 }, async () => {
    const { page, errors } = await openShow('/')
    await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    await page.keyboard.press('3')  // the PC speaker
    const graphics = await page.evaluate(() => window.tessarineTest.graphicsShown())
    assert.equal(graphics.effect, 'plasma')
    const music = await page.evaluate(() => window.tessarineTest.state().music)
    // The speaker's chain holds its 18643 Hz samples up to the page's 44.1 kHz output, as natively.
    assert.deepEqual(music, { device: 1, rate: 44100, state: 'running', started: true, skip: 0 })
    assert.deepEqual(errors, [])
    await page.close()
  })

test('the page says what the show is, scales as the control says and watches again without a reload',
  { timeout: 60_000 }, async () => {
    const { page, errors } = await openShow('/?fast')
    await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    assert.equal(await page.textContent('h1'), 'tessarine')
    assert.match(await page.textContent('#about'), /Alt\+Enter/)
    // The text screen, 720x400, in each mode.
    const view = async (mode) => {
      await page.selectOption('#scale', mode)
      return page.evaluate(() => window.tessarineTest.view())
    }
    const nearest = await view('nearest')
    assert.deepEqual(nearest.pixels, [720, 400])
    assert.equal(nearest.smooth, false)
    const sharp = await view('sharp')
    assert.equal(sharp.pixels[0] % 720, 0)
    assert.equal(sharp.pixels[1] % 400, 0)
    assert.equal(sharp.smooth, true)
    assert.ok(Math.abs(sharp.size[0] * 3 - sharp.size[1] * 4) <= 4, `4:3: ${sharp.size}`)
    const integer = await view('integer')
    assert.deepEqual(integer.pixels, [720, 400])
    const across = (integer.size[0] * integer.ratio) / 720, down = (integer.size[1] * integer.ratio) / 400
    assert.ok(Number.isInteger(Math.round(across * 1000) / 1000) && Number.isInteger(Math.round(down * 1000) / 1000),
      `whole multiples: ${across} x ${down}`)

    await page.keyboard.press('Escape')  // leaves the menu: the show ends at once
    assert.equal((await page.evaluate(() => window.tessarineTest.ended())).status, 0)
    assert.ok((await page.evaluate(() => window.tessarineTest.view())).again)
    await page.click('#again')
    const menu = await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    assert.equal(menu.status, null)
    assert.equal((await page.evaluate(() => window.tessarineTest.view())).again, false)
    assert.deepEqual(errors, [])
    await page.close()
  })

// The native captures of scripts/test-web: sound-NAME/audio.wav, the whole
// show through each device at the show's volume, 62.
function nativeSound(name) {
  const bytes = readFileSync(join(reference, `sound-${name}`, 'audio.wav'))
  return new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + bytes.length))
}

test('the page sounds as the native program: each device within 1 dB per third-octave band up to 16 kHz',
  { timeout: 180000 }, async (t) => {
    const page = await browser.newPage()
    await page.goto(`${server.url}/?hold`)
    // As platform::sound::Device counts them.
    const devices = [['speaker', 1], ['dac', 2], ['blaster', 3], ['blaster-pro', 4], ['blaster-16', 5], ['ultrasound', 6]]
    const seconds = 8
    for (const [name, device] of devices) {
      const rendered = Int16Array.from(
        await page.evaluate(([d, s]) => window.tessarineTest.renderSound(d, 62, s), [device, seconds + 1]))
      const native = nativeSound(name)
      const frames = (seconds - 1) * 44100
      const ours = thirdOctaveLevels(rendered, firstSound(rendered), frames)
      const theirs = thirdOctaveLevels(native, firstSound(native), frames)
      let largest = 0
      for (let i = 0; i < ours.length; ++i) {
        const difference = ours[i].decibels - theirs[i].decibels
        largest = Math.max(largest, Math.abs(difference))
        assert.ok(Math.abs(difference) <= 1,
          `${name} at ${Math.round(ours[i].centre)} Hz: the page ${ours[i].decibels.toFixed(1)} dB, ` +
          `natively ${theirs[i].decibels.toFixed(1)} dB`)
      }
      t.diagnostic(`${name}: largest band difference ${largest.toFixed(2)} dB`)
    }
    await page.close()
  })
