// The paced page in headless Chromium, with its music: the pictures against
// the music over the whole show, measured against the native capture; late
// timers, the processor slowed six times (drawn with the 2D canvas and with
// WebGL2), a slow link, a pause and a frozen tab; no AudioWorklet; a player
// file that fails to load.
// TESSARINE_REFERENCE names a folder made by scripts/test-web, with
// sound-blaster-16/ (the native capture of the show with keys 7 and Enter:
// frames.csv, its pictures and audio.wav).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchChromium } from './browser.js'
import { serve, throttle } from './server.js'
import * as timing from './timing.js'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')
const reference = process.env.TESSARINE_REFERENCE
assert.ok(reference, 'TESSARINE_REFERENCE must name the native reference folder (scripts/test-web makes it)')
const native = join(reference, 'sound-blaster-16')

const { kRetrace, chooseBlaster16, tickOffset, lags, figures } = timing
const captureRows = () => timing.captureRows(native)
const pictureHash = (file) => timing.pictureHash(native, file)
const nativeMusicStart = (page) => timing.nativeMusicStart(native, page)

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

// Until the show has reached an effect's frame (asked of the page's state,
// which costs the show nothing).
async function reached(page, effect, frame) {
  await page.waitForFunction(([e, f]) => {
    const state = window.tessarineTest.state()
    return state.effect === e && state.frame >= f
  }, [effect, frame], { polling: 50, timeout: 60_000 })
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

// A slow phone: the processor slowed six times (Chromium's CPU throttling,
// which leaves the GPU process alone). When the page cannot keep up it drops
// pictures, never time: no picture falls far behind its music, a late one
// is followed within a second by one within a retrace of its music, and the
// music stops, and the end screen comes, when the show gets there.
const kSlowed = 6
const kFarBehind = 1000  // ms
const kBackWithin = 1000  // ms of music
const kStopLate = 100  // ms
const kEndScreenAfterStop = 250  // ms
for (const [drawer, webgl2] of [['2d', false], ['webgl2', true]]) {
  test(`with the processor slowed ${kSlowed} times, drawn with ${drawer}, the pictures keep up with the music ` +
    'and the end screen comes with its end', { timeout: 240_000 }, async (t) => {
    const rows = captureRows()
    // WebGL2 draws on SwiftShader, in the GPU process.
    const { page, errors } = await openShow(webgl2 ? '/?log' : '/?log&no-webgl2')
    assert.equal((await page.evaluate(() => window.tessarineTest.view())).drawer, drawer)
    const musicStart = await nativeMusicStart(page)
    const session = await page.context().newCDPSession(page)
    await session.send('Emulation.setCPUThrottlingRate', { rate: kSlowed })
    await chooseBlaster16(page)
    // Asked of the page's state, which costs the show nothing (textShown's
    // answer, the picture, would cost the slowed page the end screen's time).
    await page.waitForFunction(() => window.tessarineTest.musicStopped()?.endScreen != null, null,
      { polling: 100, timeout: 200_000 })
    const [painted, stopped] = await page.evaluate(() =>
      [window.tessarineTest.painted(), window.tessarineTest.musicStopped()])
    await session.send('Emulation.setCPUThrottlingRate', { rate: 1 })
    const offset = tickOffset(painted, rows)
    assert.ok(Math.abs(painted[0].musicAt - (musicStart + offset * kRetrace)) < 1, 'the music started on its retrace')
    const measured = lags(painted, rows, offset, musicStart)
    const last = rows.findLast((row) => row.mode === 'graphics').tick
    assert.ok(measured.at(-1).tick + 70 >= last + offset, `the last picture painted was retrace ${measured.at(-1).tick}`)
    const inStep = (p) => p.lag >= -kStartFoundTo && p.lag <= kRetrace + kStartFoundTo
    measured.forEach((p, i) => {
      const what = `retrace ${p.tick} (${p.effect ?? 'text'} ${p.frame})`
      assert.ok(p.lag >= -kStartFoundTo && p.lag < kFarBehind, `${what} shown ${p.lag.toFixed(1)} ms off the music`)
      if (inStep(p)) return
      // A screen that stands (the intro's four seconds) paints nothing meanwhile to be back in step with.
      const next = measured[i + 1]
      if (!next || next.heard - p.heard > kBackWithin) return
      const back = measured.slice(i + 1).find(inStep)
      assert.ok(back && back.heard - p.heard <= kBackWithin,
        `${what} shown ${p.lag.toFixed(1)} ms behind, and the pictures were not back with the music within a second`)
    })
    assert.ok(stopped.lag >= 0 && stopped.lag <= kStopLate, `the music stopped ${stopped.lag.toFixed(1)} ms after its time`)
    assert.ok(stopped.endScreen !== null && stopped.endScreen <= kEndScreenAfterStop,
      `the end screen came ${stopped.endScreen} ms after the music stopped`)
    t.diagnostic(`lag behind the music over ${measured.length} painted frames: ${figures(measured.map((p) => p.lag))}; ` +
      `the music stopped ${stopped.lag.toFixed(1)} ms after its time, the end screen ${stopped.endScreen.toFixed(1)} ms later`)
    assert.deepEqual(errors, [])
    await page.close()
  })
}

test('on a 1.6 Mbit/s link with 150 ms latency the loading screen waits for the player and the intro comes with its music',
  { timeout: 90_000 }, async (t) => {
    const rows = captureRows()
    const { page, errors } = await openShow('/?record', { link: true })
    await chooseBlaster16(page)  // at once: the player is still on its way
    const chosenAt = Date.now()
    // While the player loads: the player's loading screen as it was when the
    // music started, its loading line without the intro's lines.
    // Looked for by a timer, not by animation frames, which a loaded machine spaces out.
    await page.waitForFunction(() => window.tessarineTest.state().held, null, { polling: 10, timeout: 60_000 })
    const loading = await page.evaluate(() => [window.tessarineTest.state(), window.tessarineTest.clock()])
    assert.match(loading[0].text, /Loading module vortan_9\.mod/)
    assert.doesNotMatch(loading[0].text, /Music by/)
    assert.equal(loading[1].heard, null, 'the music is not heard yet')
    assert.match((await page.evaluate(() => window.tessarineTest.view())).status, /Loading the music player/)
    await page.waitForFunction(() => window.tessarineTest.clock().heard !== null, null, { timeout: 60_000 })
    const waited = (Date.now() - chosenAt) / 1000
    const musicStart = await nativeMusicStart(page)
    await reached(page, 'plasma', 70)
    const painted = await page.evaluate(() => window.tessarineTest.painted())
    const offset = tickOffset(painted, rows)
    assert.ok(Math.abs(painted[0].musicAt - (musicStart + offset * kRetrace)) < 1, 'the music started on its retrace')
    // Every frame painted before the music was heard showed the loading screen, none the intro.
    const held = painted.filter((p) => p.heard === null)
    assert.ok(held.length > 0, 'the loading screen was painted')
    assert.ok(held.every((p) => p.held && !p.intro), 'only the loading screen until the music is heard')
    // The intro's first picture with its music: on its retrace, within a retrace of its sound.
    const intro = painted.find((p) => p.intro)
    assert.ok(intro.heard !== null && !intro.held, 'the intro comes with its music')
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
    // What was due at the pause has run: no retrace is due at the held time.
    await page.waitForFunction(
      (retrace) => (window.tessarineTest.state().tick + 1) * retrace > window.tessarineTest.clock().now,
      kRetrace, { polling: 50, timeout: 30_000 })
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
    // The failure may come back before the show has run the retraces due at
    // its time, which stands at the music's start until the music is heard
    // (on a busy machine by an animation frame or more): from there on no
    // retrace is due.
    await page.waitForFunction((retrace) => {
      const clock = window.tessarineTest.clock()
      return clock.musicAt !== null && clock.heard === null &&
        (window.tessarineTest.state().tick + 1) * retrace > clock.now
    }, kRetrace, { polling: 50, timeout: 30_000 })
    const tick = (await page.evaluate(() => window.tessarineTest.state())).tick
    await page.waitForTimeout(300)
    const held = await page.evaluate(() => window.tessarineTest.state())
    assert.equal(held.tick, tick, 'the loading screen stays')
    assert.match(held.text, /Loading module vortan_9\.mod/)
    // The server fails twice: the first may have gone to the fetch begun
    // while the menu was up, or to this one, and a failure comes back at once;
    // Retry (at most three times) until the music is heard.
    const heard = () => page.evaluate(() => window.tessarineTest.clock().heard !== null)
    const worklet = (response) => /\/libopenmpt\.worklet(\.[0-9a-f]{10})?\.js$/.test(new URL(response.url()).pathname)
    for (let tries = 0; tries < 3 && !(await heard()); ++tries) {
      // The player is asked for again and answered; then the music plays, or
      // the Retry is back (however soon the answer came).
      const answered = page.waitForResponse(worklet, { timeout: 30_000 })
      await page.click('text=Retry')
      await answered
      await page.waitForFunction(() => window.tessarineTest.clock().heard !== null || window.tessarineTest.view().retry,
        null, { timeout: 30_000 })
    }
    assert.ok(await heard(), 'Retry loads the player')
    assert.equal((await page.evaluate(() => window.tessarineTest.view())).retry, false)
    assert.deepEqual(errors, [])
    await page.close()
  })
