// The paced page in headless Chromium, with its music: the pictures against
// the music over the whole show, measured against the native capture; late
// timers, a slow link, a pause and a frozen tab; no AudioWorklet; a player
// file that fails to load.
// TESSARINE_REFERENCE names a folder made by scripts/test-web, with
// sound-blaster-16/ (the native capture of the show with keys 7 and Enter:
// frames.csv, its pictures and audio.wav).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { PNG } from 'pngjs'
import { firstSound } from './bands.js'
import { launchChromium } from './browser.js'
import { serve, throttle } from './server.js'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')
const reference = process.env.TESSARINE_REFERENCE
assert.ok(reference, 'TESSARINE_REFERENCE must name the native reference folder (scripts/test-web makes it)')
const native = join(reference, 'sound-blaster-16')

const kRetrace = 1000 / 70.086  // ms
const kBlaster16 = 5  // as platform::sound::Device counts
const kShowVolume = 62

// Every timer of the page fires 20 to 40 ms late, as on a busy phone.
const kLateTimers = `{
  const setTimeoutLate = window.setTimeout
  window.setTimeout = (f, ms = 0, ...rest) => setTimeoutLate(f, ms + 20 + 20 * Math.random(), ...rest)
}`

let server
let browser
let profile

before(async () => {
  server = await serve(dist)
  profile = mkdtempSync(join(tmpdir(), 'tessarine-chromium-'))
  browser = await launchChromium({
    profile,
    // The sound starts without a gesture.
    args: ['--disable-gpu', '--autoplay-policy=no-user-gesture-required'],
    // Without the offline copy's worker: its own fetches would take the flaky
    // server's failures and share the link with what is measured.
    serviceWorkers: 'block',
  })
})

after(async () => {
  await browser?.close()
  server?.close()
  if (profile) rmSync(profile, { recursive: true, force: true })
})

function captureRows() {
  const lines = readFileSync(join(native, 'frames.csv'), 'utf8').trim().split('\n').slice(1)
  return lines.map((line) => {
    const [tick, mode, effect, frame, file] = line.split(',')
    return { tick: Number(tick), mode, effect: effect || null, frame: Number(frame) || 0, file }
  })
}

// FNV-1a over the picture's 32-bit words, as the page's record has it.
function pictureHash(file) {
  const words = new Uint32Array(new Uint8Array(PNG.sync.read(readFileSync(join(native, file))).data).buffer)
  let hash = 0x811c9dc5
  for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ words[i], 0x01000193) >>> 0
  return hash
}

// Where the native run started its music, in ms of machine time: the first
// sound of its audio.wav less the first sound of the module as the page
// renders it from its start.
async function nativeMusicStart(page) {
  const bytes = readFileSync(join(native, 'audio.wav'))
  const wav = new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + bytes.length))
  const rendered = Int16Array.from(
    await page.evaluate(([d, v]) => window.tessarineTest.renderSound(d, v, 0.5), [kBlaster16, kShowVolume]))
  return ((firstSound(wav) - firstSound(rendered)) * 1000) / 44100
}

async function openShow(path, { init = null, link = false } = {}) {
  const page = await browser.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text())
  })
  if (init) await page.addInitScript(init)
  if (link) await throttle(page)
  await page.goto(`${server.url}${path}`)
  await page.waitForFunction(() => window.tessarineTest !== undefined)
  return { page, errors }
}

// The Sound Blaster 16 from the menu, as the native reference chose it.
async function chooseBlaster16(page) {
  await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
  await page.keyboard.press('7')
  await page.keyboard.press('Enter')
}

// The page's ticks run later than the native ones by the time the menu was
// up: the offset, from the first effect frame painted.
function tickOffset(painted, rows) {
  const p = painted.find((q) => q.effect)
  return p.tick - rows.find((row) => row.effect === p.effect && row.frame === p.frame).tick
}

// Until the show has reached an effect's frame (asked of the page's state,
// which costs the show nothing).
async function reached(page, effect, frame) {
  await page.waitForFunction(([e, f]) => {
    const state = window.tessarineTest.state()
    return state.effect === e && state.frame >= f
  }, [effect, frame], { polling: 50, timeout: 60_000 })
}

// Each painted frame's lag behind the music, in ms: where the music was
// heard when it was painted, less where the native show puts its picture in
// the music (its retrace's time after the native music's start). An
// effect's frame is found by its number, a text screen by its retrace.
function lags(painted, rows, offset, musicStart) {
  const nativeTick = new Map(rows.filter((row) => row.effect).map((row) => [`${row.effect} ${row.frame}`, row.tick]))
  return painted.filter((p) => p.heard !== null && p.tick >= 0).map((p) => {
    const tick = p.effect ? nativeTick.get(`${p.effect} ${p.frame}`) : p.tick - offset
    return { ...p, lag: p.heard - (tick * kRetrace - musicStart) }
  })
}

function figures(values) {
  const sorted = [...values].sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
  return `min ${sorted[0].toFixed(1)}, median ${at(0.5).toFixed(1)}, max ${sorted.at(-1).toFixed(1)} ms`
}

// Within one retrace, give or take the native music's start, which its
// first sound gives to a few samples.
const kStartFoundTo = 0.5  // ms
function assertInStep(measured, what) {
  for (const p of measured) {
    assert.ok(p.lag >= -kStartFoundTo && p.lag <= kRetrace + kStartFoundTo,
      `${what}: retrace ${p.tick} (${p.effect ?? 'text'} ${p.frame}) shown ${p.lag.toFixed(1)} ms off the music`)
  }
}

test('with late timers the whole show keeps to its music within a retrace and runs every retrace as natively',
  { timeout: 150_000 }, async (t) => {
    const rows = captureRows()
    const { page, errors } = await openShow('/?record', { init: kLateTimers })
    const musicStart = await nativeMusicStart(page)
    await chooseBlaster16(page)
    await page.evaluate(() => window.tessarineTest.textShown('press enter to confirm'))
    const [painted, recorded, clock] = await page.evaluate(() =>
      [window.tessarineTest.painted(), window.tessarineTest.recorded(), window.tessarineTest.clock()])
    const offset = tickOffset(painted, rows)
    await page.keyboard.press('Enter')
    assert.equal((await page.evaluate(() => window.tessarineTest.ended())).status, 0)

    // The music started on the retrace it starts on natively, counted from the show's start
    // (to the millisecond: the first sound is found to the sample).
    assert.ok(Math.abs(painted[0].musicAt - (musicStart + offset * kRetrace)) < 1,
      `the music started at ${painted[0].musicAt.toFixed(2)} ms, natively at ${musicStart.toFixed(2)} ms + ${offset} retraces`)
    const measured = lags(painted, rows, offset, musicStart)
    const last = rows.at(-1).tick + offset
    assert.ok(measured.length > 0.5 * 60 * ((last - offset) / 70.086 - 5), `${measured.length} frames painted`)
    assertInStep(measured, 'late timers')
    t.diagnostic(`lag behind the music over ${measured.length} painted frames: ${figures(measured.map((p) => p.lag))}`)
    t.diagnostic(`with the latency the audio context reports (${clock.latency.toFixed(1)} ms): ` +
      `${figures(measured.map((p) => p.lag + p.latency))}`)
    const shown = new Set(measured.map((p) => p.tick))
    const played = rows.filter((row) => row.tick + offset > measured[0].tick && row.tick + offset < measured.at(-1).tick)
    t.diagnostic(`retraces not shown (the display's rate is below 70 Hz): ` +
      `${(100 * (1 - played.filter((row) => shown.has(row.tick + offset)).length / played.length)).toFixed(1)} %`)

    // Every retrace ran, with the native picture, though not every one was shown.
    // From the loading screen on (the menu took its own time).
    const ticks = recorded.map(([tick]) => tick).filter((tick) => tick >= offset + 3 && tick <= offset + rows.at(-1).tick)
    assert.deepEqual(ticks, rows.map((row) => row.tick + offset).filter((tick) => tick <= ticks.at(-1) && tick >= offset + 3))
    const hashes = new Map()
    const byTick = new Map(recorded)
    for (const row of rows.filter((r) => r.tick + offset <= ticks.at(-1) && r.tick >= 3)) {
      if (!hashes.has(row.file)) hashes.set(row.file, pictureHash(row.file))
      assert.equal(byTick.get(row.tick + offset), hashes.get(row.file), `retrace ${row.tick} differs from ${row.file}`)
    }
    assert.deepEqual(errors, [])
    await page.close()
  })

test('on a 1.6 Mbit/s link with 150 ms latency the loading screen waits for the player and the music starts on its retrace',
  { timeout: 90_000 }, async (t) => {
    const rows = captureRows()
    const { page, errors } = await openShow('/?record', { link: true })
    await chooseBlaster16(page)  // at once: the player is still on its way
    const chosenAt = Date.now()
    await page.waitForFunction(() => window.tessarineTest.clock().heard !== null, null, { timeout: 60_000 })
    const waited = (Date.now() - chosenAt) / 1000
    const musicStart = await nativeMusicStart(page)
    await reached(page, 'plasma', 70)
    const painted = await page.evaluate(() => window.tessarineTest.painted())
    const offset = tickOffset(painted, rows)
    assert.ok(Math.abs(painted[0].musicAt - (musicStart + offset * kRetrace)) < 1, 'the music started on its retrace')
    // What was shown while the player loaded: the player's loading screen.
    const held = painted.filter((p) => p.heard === null)
    assert.ok(held.every((p) => p.text), 'only the loading screen until the music is heard')
    const measured = lags(painted, rows, offset, musicStart)
    assertInStep(measured, 'throttled link')
    t.diagnostic(`the player arrived ${waited.toFixed(1)} s after the device was chosen; ` +
      `lag from the intro to plasma frame 70: ${figures(measured.map((p) => p.lag))}`)
    assert.deepEqual(errors, [])
    await page.close()
  })

test('a pause stops the show and its music, and both go on in step; so does a tab that was frozen',
  { timeout: 90_000 }, async (t) => {
    const rows = captureRows()
    const { page, errors } = await openShow('/?record')
    const musicStart = await nativeMusicStart(page)
    await chooseBlaster16(page)
    await reached(page, 'plasma', 40)

    await page.evaluate(() => window.tessarineShow.pause())
    await page.waitForFunction(() => window.tessarineTest.state().music.state === 'suspended')
    await page.waitForTimeout(100)  // what was due at the pause has run
    const paused = await page.evaluate(() => [window.tessarineTest.clock(), window.tessarineTest.state().tick])
    await page.waitForTimeout(1000)
    const later = await page.evaluate(() =>
      [window.tessarineTest.clock(), window.tessarineTest.state().tick, window.tessarineShow.paused])
    assert.ok(later[2], 'paused')
    assert.ok(Math.abs(later[0].heard - paused[0].heard) < 1, 'the music stood still')
    assert.equal(later[1], paused[1], 'the show stood still')
    await page.evaluate(() => window.tessarineShow.resume())
    const resumedFrom = later[1]

    // A frozen tab runs nothing, but its music goes on.
    await reached(page, 'cube', 20)
    const session = await page.context().newCDPSession(page)
    const before = await page.evaluate(() => window.tessarineTest.clock().heard)
    await session.send('Page.setWebLifecycleState', { state: 'frozen' })
    await new Promise((resolve) => setTimeout(resolve, 1500))
    await session.send('Page.setWebLifecycleState', { state: 'active' })
    await page.waitForFunction(() => window.tessarineTest.painted().at(-1).heard > 0)
    const frozen = await page.evaluate(() => window.tessarineTest.clock().heard)
    assert.ok(frozen - before > 1400, `the music went on while the tab was frozen (${(frozen - before).toFixed(0)} ms)`)
    await reached(page, 'cube', 300)
    const painted = await page.evaluate(() => window.tessarineTest.painted())
    const offset = tickOffset(painted, rows)
    const measured = lags(painted.filter((p) => p.tick > resumedFrom), rows, offset, musicStart)
    assertInStep(measured, 'after the pause and the frozen tab')
    t.diagnostic(`lag after the pause and the frozen tab: ${figures(measured.map((p) => p.lag))}`)
    assert.deepEqual(errors, [])
    await page.close()
  })

test('without AudioWorklet the page says so and runs the show without its music', { timeout: 60_000 }, async () => {
  const { page, errors } = await openShow('/?fast', { init: 'delete window.AudioWorkletNode' })
  await chooseBlaster16(page)
  const graphics = await page.evaluate(() => window.tessarineTest.graphicsShown())
  assert.equal(graphics.effect, 'plasma')
  assert.match((await page.evaluate(() => window.tessarineTest.view())).status, /no AudioWorklet.*without its music/)
  assert.equal((await page.evaluate(() => window.tessarineTest.state())).music, null)
  assert.deepEqual(errors, [])
  await page.close()
})

test('a player file that cannot be loaded keeps the loading screen, is named, and Retry loads it',
  { timeout: 60_000 }, async () => {
    const { page, errors } = await openShow('/flaky-libopenmpt.worklet.js/?record')
    await chooseBlaster16(page)
    await page.waitForFunction(() => window.tessarineTest.view().retry)
    const view = await page.evaluate(() => window.tessarineTest.view())
    assert.match(view.status, /libopenmpt\.worklet\.js could not be loaded \(HTTP 503\)/)
    const tick = (await page.evaluate(() => window.tessarineTest.state())).tick
    await page.waitForTimeout(300)
    const held = await page.evaluate(() => window.tessarineTest.state())
    assert.equal(held.tick, tick, 'the loading screen stays')
    assert.match(held.text, /Loading module vortan_9\.mod/)
    // The server fails twice: the first may have gone to the fetch begun
    // while the menu was up, or to this one, and a failure comes back at once;
    // Retry (at most three times) until the music is heard.
    const heard = () => page.evaluate(() => window.tessarineTest.clock().heard !== null)
    for (let tries = 0; tries < 3 && !(await heard()); ++tries) {
      await page.click('text=Retry')
      // The player is loading again; then the music plays, or the Retry is back.
      await page.waitForTimeout(100)
      await page.waitForFunction(() => window.tessarineTest.clock().heard !== null || window.tessarineTest.view().retry,
        null, { timeout: 30_000 })
    }
    assert.ok(await heard(), 'Retry loads the player')
    assert.equal((await page.evaluate(() => window.tessarineTest.view())).retry, false)
    assert.deepEqual(errors, [])
    await page.close()
  })
