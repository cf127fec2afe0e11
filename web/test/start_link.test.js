// Links that start the show part-way, in headless Chromium: #from=PART starts
// the pictures and the music together at the part's first retrace, the
// music's samples those of a page that played it from its start (the module
// rendered unheard up to there), and near the native capture's over the same
// ticks; the list of the parts and the share link start there too; a link
// that names nothing is said once and ignored.
// TESSARINE_REFERENCE names a folder made by scripts/test-web, with
// sound-blaster-16/ (the native capture of the show with keys 7 and Enter).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { spawnSync } from 'node:child_process'
import { readFileSync } from 'node:fs'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { firstSound, thirdOctaveLevels } from './bands.js'
import { launchChromium } from './browser.js'
import { serve } from './server.js'
import { captureRows, kBlaster16, kShowVolume } from './timing.js'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')
const reference = process.env.TESSARINE_REFERENCE
assert.ok(reference, 'TESSARINE_REFERENCE must name the native reference folder (scripts/test-web makes it)')
const native = join(reference, 'sound-blaster-16')
const program = resolve(here, '..', '..', process.env.BUILD_DIR ?? 'build', 'tessarine')

// The show's parts as the native program names them ("intro, plasma, ...").
function nativeParts() {
  const refused = spawnSync(program, ['--headless', '--from=?'], { encoding: 'utf8' })
  const names = refused.stderr.match(/^tessarine: --from takes [^(]*\(([^)]*)\)/)
  assert.ok(refused.status === 64 && names, `${program} --from=?: ${refused.status} ${refused.stderr}`)
  return names[1].split(', ')
}

// Machine time: a retrace is 1e6 units, a millisecond 70086.
const kUnitsPerTick = 1e6
const kUnitsPerSecond = 70086 * 1000
// The 44.1 kHz frames before machine time `units`, as the native capture counts them.
const framesBefore = (units) => (units <= 0 ? 0 : Math.floor((units * 44100 + kUnitsPerSecond - 1) / kUnitsPerSecond))

let server
let browser

before(async () => {
  server = await serve(dist)
  // The sound starts without a gesture, as after a viewer's first key.
  browser = await launchChromium({ args: ['--disable-gpu', '--autoplay-policy=no-user-gesture-required'] })
})

after(async () => {
  await browser?.close()
  server?.close()
})

// A page held (?hold) until `wanted` (calls of window.tessarineTest) are asked for.
async function openPage(path, ...wanted) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 960 } })
  const page = await context.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  const [base, hash = ''] = path.split('#')
  await page.goto(`${server.url}${base}${base.includes('?') ? '&' : '?'}hold${hash ? `#${hash}` : ''}`)
  await page.waitForFunction(() => window.tessarineTest !== undefined)
  await page.evaluate((calls) => {
    window.seen = Promise.all(calls.map(([name, ...args]) => window.tessarineTest[name](...args)))
  }, wanted)
  await page.evaluate(() => window.tessarineTest.start())
  return { context, page, errors, seen: page.evaluate(() => window.seen) }
}

function nativeWav() {
  const bytes = readFileSync(join(native, 'audio.wav'))
  return new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + bytes.length))
}

// Sample differences of `ours` against `theirs` from frame `at`.
function difference(ours, theirs, at) {
  let most = 0, squares = 0, signal = 0, differ = 0
  for (let i = 0; i < ours.length; ++i) {
    const d = ours[i] - theirs[2 * at + i]
    most = Math.max(most, Math.abs(d))
    squares += d * d
    signal += theirs[2 * at + i] ** 2
    if (d !== 0) ++differ
  }
  return { most, rms: Math.sqrt(squares / ours.length), signal: Math.sqrt(signal / ours.length), differ }
}

test('a #from=star link starts the star and its music together, the samples of the whole show\'s music from there',
  { timeout: 180_000 }, async (t) => {
    // The star's first picture, and a later one for the pictures' lag behind the music.
    const { context, page, errors, seen } = await openPage('/?log#device=blaster-16&from=star',
      ['frameAt', 'star', 1], ['frameAt', 'star', 200])
    const [star] = await seen
    // The music heard, and the note of the start.
    await page.waitForFunction(() => window.tessarineTest.clock().heard !== null)
    const view = await page.evaluate(() => ({
      note: document.getElementById('note').textContent, status: document.getElementById('status').textContent,
      mute: document.getElementById('mute').textContent, music: window.tessarineTest.state().music,
      clock: window.tessarineTest.clock(), muted: window.tessarineShow.muted,
    }))
    t.diagnostic(`star at retrace ${star.tick}: ${JSON.stringify(view)}`)
    assert.equal(view.note, 'Started at star, with its music.')
    assert.doesNotMatch(`${view.status} ${view.note}`, /without|cannot|missing/)
    assert.equal(view.mute, 'Sound off')
    assert.equal(view.muted, false)
    assert.equal(view.music.device, kBlaster16)
    // The music's first sample heard is the star's first retrace's, to a frame.
    const starAt = (star.tick * kUnitsPerTick) / 70086
    assert.ok(Math.abs(view.clock.musicAt - starAt) <= 1000 / 44100, `the music from ${view.clock.musicAt} ms, the star at ${starAt} ms`)

    // As natively: the frames from the music's start to the star's first retrace.
    const rows = captureRows(native)
    const nativeStar = rows.find((row) => row.effect === 'star' && row.frame === 1)
    const nativeEnd = rows.find((row) => row.tick > nativeStar.tick && row.effect !== 'star')
    const wav = nativeWav()
    const head = Int16Array.from(await page.evaluate(([d, v]) => window.tessarineTest.renderSound(d, v, 0.5),
      [kBlaster16, kShowVolume]))
    const nativeStart = firstSound(wav) - firstSound(head)
    const nativeSkip = framesBefore(nativeStar.tick * kUnitsPerTick) - nativeStart
    t.diagnostic(`the module's frames before the star: the page ${view.music.skip}, natively ${nativeSkip}`)
    assert.ok(Math.abs(view.music.skip - nativeSkip) <= 8, `${view.music.skip} frames, natively ${nativeSkip}`)

    // The page's music from there: the same samples as the module played
    // from its start, through the same worklet (compared in the page).
    const seconds = 2
    const exact = await page.evaluate(async ([d, v, skip, s]) => {
      const whole = await window.tessarineTest.renderSound(d, v, skip / 44100 + s + 0.1)
      const from = await window.tessarineTest.renderSound(d, v, s, skip)
      let differ = 0
      for (let i = 0; i < from.length; ++i) if (from[i] !== whole[2 * skip + i]) ++differ
      return { differ, values: from.length }
    }, [kBlaster16, kShowVolume, view.music.skip, seconds])
    t.diagnostic(`from the star against the whole show's music: ${exact.differ} of ${exact.values} samples differ`)
    assert.equal(exact.differ, 0)

    // Against the native capture over the star's ticks: the same music at the
    // same place (within 1 dB per third-octave band, and in step to a few frames).
    const starSeconds = (nativeEnd.tick - nativeStar.tick) / 70.086
    const ours = Int16Array.from(await page.evaluate(([d, v, s, skip]) => window.tessarineTest.renderSound(d, v, s, skip),
      [kBlaster16, kShowVolume, starSeconds, view.music.skip]))
    const at = framesBefore(nativeStar.tick * kUnitsPerTick)
    let best = null
    for (let lag = -20; lag <= 20; ++lag) {
      const d = difference(ours.subarray(0, 2 * 44100), wav, at + lag)
      if (!best || d.rms < best.rms) best = { lag, ...d }
    }
    const whole = difference(ours, wav, at + best.lag)
    t.diagnostic(`the star's ${(ours.length / 2 / 44100).toFixed(2)} s against the native capture: in step at ` +
      `${best.lag} frame(s); max ${whole.most}, rms ${whole.rms.toFixed(1)} of the signal's ${whole.signal.toFixed(1)} ` +
      `(${(20 * Math.log10(whole.rms / whole.signal)).toFixed(1)} dB), ${whole.differ} of ${ours.length} samples differ`)
    assert.ok(Math.abs(best.lag) <= 8, `in step at ${best.lag} frames`)
    assert.ok(whole.rms < whole.signal / 4, `rms ${whole.rms} of ${whole.signal}`)
    const frames = Math.floor(ours.length / 2) - 8192
    const mine = thirdOctaveLevels(ours, 0, frames)
    const theirs = thirdOctaveLevels(wav, at, frames)
    let largest = 0
    mine.forEach((band, i) => {
      const apart = band.decibels - theirs[i].decibels
      largest = Math.max(largest, Math.abs(apart))
      assert.ok(Math.abs(apart) <= 1, `${Math.round(band.centre)} Hz: ${band.decibels.toFixed(1)} against ${theirs[i].decibels.toFixed(1)} dB`)
    })
    t.diagnostic(`the star's third-octave bands: at most ${largest.toFixed(2)} dB from the native capture's`)

    // The pictures with it: each painted star frame against the music heard then.
    const painted = await page.evaluate(() => window.tessarineTest.painted())
    const lags = painted.filter((p) => p.effect === 'star' && p.heard !== null)
      .map((p) => p.musicAt + p.heard - (p.tick * kUnitsPerTick) / 70086).sort((a, b) => a - b)
    t.diagnostic(`the star's pictures behind the music heard: median ${lags[lags.length >> 1].toFixed(1)} ms, ` +
      `max ${lags.at(-1).toFixed(1)} ms over ${lags.length} pictures`)
    assert.deepEqual(errors, [])
    await context.close()
  })

test('the list of the parts starts each part with its music; the share link and the list name the same start',
  { timeout: 120_000 }, async () => {
    const { context, page, errors } = await openPage('/?fast')
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.url })
    await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    // Every part of the program's table, in its order.
    assert.deepEqual(await page.locator('#parts a').allTextContents(), nativeParts())
    assert.equal(await page.getByRole('navigation', { name: 'Parts of the show' }).count(), 1)
    assert.equal(await page.getAttribute('#parts a:text-is("cube")', 'href'), `${server.url}/?fast&hold#from=cube`)
    // The device chosen goes into the links.
    await page.focus('#screen')
    const graphics = page.evaluate(() => window.tessarineTest.graphicsShown())
    await page.keyboard.press('5')
    await page.keyboard.press('Enter')
    await graphics
    await page.waitForFunction(() => /#device=blaster&from=cube$/.test(document.querySelector('#parts a:nth-of-type(3)').href))

    // A jump: the show anew, through the menu with that device, to the cube, with its music.
    // Asked for once the show is anew (the page's own listener came first), paused at once.
    await page.evaluate(() => {
      window.cube = new Promise((resolve) => window.addEventListener('hashchange', () => {
        resolve(window.tessarineTest.pauseAt('cube', 1))
      }, { once: true }))
    })
    await page.click('#parts a:text-is("cube")')
    const cube = await page.evaluate(() => window.cube)
    assert.equal(cube.effect, 'cube')
    assert.equal(await page.evaluate(() => location.hash), '#device=blaster&from=cube')
    await page.waitForFunction(() => /Started at cube, with its music/.test(document.getElementById('note').textContent))
    const music = await page.evaluate(() => window.tessarineTest.state().music)
    assert.equal(music.device, 3)
    assert.ok(music.skip > 0, `the music from frame ${music.skip}`)
    await page.click('#share')
    await page.waitForFunction(() => /Copied/.test(document.getElementById('note').textContent))
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `${server.url}/?fast&hold#device=blaster&from=cube`)
    assert.deepEqual(errors, [])
    await context.close()
  })

test('a #from or #device that names nothing is said once in the status line, and the show goes on without it',
  { timeout: 120_000 }, async () => {
    const { context, page, errors } = await openPage('/?fast#device=blaster-64&from=nowhere')
    await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    const note = await page.textContent('#note')
    for (const bad of ['#device=blaster-64', '#from=nowhere']) {
      assert.equal(note.split(bad).length - 1, 1, `${bad} said once: ${note}`)
    }
    // The show goes on as without them: the menu waits for the viewer's key, and the show plays from its start.
    await page.focus('#screen')
    const plasma = page.evaluate(() => window.tessarineTest.graphicsShown())
    await page.keyboard.press('3')
    assert.equal((await plasma).effect, 'plasma')
    assert.equal((await page.evaluate(() => window.tessarineTest.state().music)).device, 1)

    // A bad link followed on the page: said, and the show anew from its start.
    const menu = page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
    await page.evaluate(() => (location.hash = '#from=later'))
    await menu
    await page.waitForFunction(() => /#from=later is no part of the show/.test(document.getElementById('note').textContent))
    assert.deepEqual(errors, [])
    await context.close()
  })
