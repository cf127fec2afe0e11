// Measures the paced page in headless Chromium with its music: the lag of
// its pictures behind the music over the whole show and the page's main
// thread's time per animation frame, with the processor slowed by Chromium's
// CPU throttling (DevTools' Emulation.setCPUThrottlingRate).
//
//   node web/tools/bench-pacing.mjs [--dist DIR] [--query record] [--rates 1,4,6] [--gpu]
//       [--viewport 1280x720] [--ratio 1]
//   node web/tools/bench-pacing.mjs --link [--dist DIR]
//
// DIR is the built page with its tests' interface (scripts/build-web --test;
// by default build-web/test-page, where scripts/test-web builds it); --query the page's test query
// that keeps its log of painted frames (record, or log where the page has
// it; with no-webgl2 the page draws with the 2D canvas); --gpu runs Chromium
// with SwiftShader as its GPU instead of with --disable-gpu (either way
// WebGL2 draws on SwiftShader in the GPU process, which the throttling
// leaves alone; the 2D canvas is then drawn by the GPU too); --viewport and
// --ratio the page's size in CSS pixels and its device pixel ratio. With
// --link it measures instead what the screen shows from the device's choice
// until the music is heard, on a 1.6 Mbit/s link with 150 ms latency. The native
// reference is captured first with $BUILD_DIR/tessarine (build/ by default).
// A benchmark, not a test: it prints its figures and asserts nothing.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { parseArgs } from 'node:util'
import { launchChromium } from '../test/browser.js'
import { serve, throttle } from '../test/server.js'
import { captureRows, chooseBlaster16, figures, kRetrace, lags, nativeMusicStart, tickOffset } from '../test/timing.js'

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..')
const { values: options } = parseArgs({
  options: {
    dist: { type: 'string', default: join(root, 'build-web', 'test-page') },
    query: { type: 'string', default: 'record' },
    rates: { type: 'string', default: '1,4,6' },
    gpu: { type: 'boolean', default: false },
    viewport: { type: 'string', default: '1280x720' },
    ratio: { type: 'string', default: '1' },
    link: { type: 'boolean', default: false },
  },
})

const work = mkdtempSync(join(tmpdir(), 'tessarine-bench-'))
const native = join(work, 'sound-blaster-16')
const program = join(root, process.env.BUILD_DIR ?? 'build', 'tessarine')
const environment = { ...process.env }
for (const name of ['BLASTER', 'ULTRASND', 'DAC']) delete environment[name]
execFileSync(program, ['--headless', '--data', join(root, 'assets'), '--keys', '7,Enter', '--capture', native],
  { env: environment, stdio: ['ignore', 'ignore', 'inherit'] })
const rows = captureRows(native)

const server = await serve(resolve(options.dist))
const browser = await launchChromium({
  profile: join(work, 'profile'),
  args: [...(options.gpu ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : ['--disable-gpu']),
    '--autoplay-policy=no-user-gesture-required'],
  serviceWorkers: 'block',
  viewport: { width: Number(options.viewport.split('x')[0]), height: Number(options.viewport.split('x')[1]) },
  deviceScaleFactor: Number(options.ratio),
})

// Counts the page's animation frames.
const kCountFrames = `{
  window.benchFrames = 0
  const request = window.requestAnimationFrame.bind(window)
  window.requestAnimationFrame = (callback) => request((time) => {
    ++window.benchFrames
    callback(time)
  })
}`

// The processor time of every renderer's main thread under this process, in
// ms by process id (Linux's /proc; the thread that runs the page's script,
// its layout and its 2D canvas is the renderer's first, whose id is the
// process's). Unlike the tasks' durations it leaves out the time other
// programs had the processor, and the throttling's pauses.
const kTick = 1000 / Number(execFileSync('getconf', ['CLK_TCK']).toString())
function rendererMainThreads() {
  const parents = new Map()
  for (const name of readdirSync('/proc').filter((n) => /^[0-9]+$/.test(n))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      parents.set(Number(name), Number(fields[1]))
    } catch {}
  }
  const ours = (pid) => {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) if (p === process.pid) return true
    return false
  }
  const times = new Map()
  for (const pid of parents.keys()) {
    if (!ours(pid)) continue
    try {
      if (!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue
      const stat = readFileSync(`/proc/${pid}/task/${pid}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      times.set(pid, (Number(fields[11]) + Number(fields[12])) * kTick)
    } catch {}
  }
  return times
}

// The page's renderer: the one whose main thread worked most between the two readings.
function mainThreadMilliseconds(before, after) {
  let most = 0
  for (const [pid, cpu] of after) most = Math.max(most, cpu - (before.get(pid) ?? 0))
  return most
}

async function taskMilliseconds(session) {
  const { metrics } = await session.send('Performance.getMetrics')
  return 1000 * metrics.find((m) => m.name === 'TaskDuration').value
}

async function measure(rate) {
  const page = await browser.newPage()
  await page.addInitScript(kCountFrames)
  await page.goto(`${server.url}/?${options.query}`)
  await page.waitForFunction(() => window.tessarineTest !== undefined)
  const musicStart = await nativeMusicStart(native, page)
  const session = await page.context().newCDPSession(page)
  await session.send('Performance.enable')
  await session.send('Emulation.setCPUThrottlingRate', { rate })
  await chooseBlaster16(page)
  await page.waitForFunction(() => window.tessarineTest.clock().heard !== null, null, { timeout: 120_000 })
  const [framesBefore, tasksBefore, wallBefore, threadsBefore] =
    [await page.evaluate(() => window.benchFrames), await taskMilliseconds(session), Date.now(), rendererMainThreads()]
  await page.waitForFunction(() => window.tessarineTest.state().text.includes('press enter to confirm'), null,
    { timeout: 300_000, polling: 200 })
  const canvas = await page.evaluate(() => window.tessarineTest.view().pixels)
  const [framesAfter, tasksAfter, wallAfter, threadsAfter] =
    [await page.evaluate(() => window.benchFrames), await taskMilliseconds(session), Date.now(), rendererMainThreads()]
  const painted = await page.evaluate(() => window.tessarineTest.painted())
  const stop = await page.evaluate(() => window.tessarineTest.musicStopped?.() ?? null)
  await session.send('Emulation.setCPUThrottlingRate', { rate: 1 })
  await page.close()

  const offset = tickOffset(painted, rows)
  const measured = lags(painted, rows, offset, musicStart)
  const frames = framesAfter - framesBefore
  const seconds = (wallAfter - wallBefore) / 1000
  const third = Math.floor(measured.length / 3)
  console.log(`${rate}x: lag behind the music over ${measured.length} painted frames: ${figures(measured.map((p) => p.lag))}`)
  const worst = measured.reduce((a, b) => (b.lag > a.lag ? b : a))
  console.log(`  the most behind: ${worst.effect ?? 'text'} ${worst.frame}; the canvas ${canvas.join('x')} pixels`)
  console.log(`  last third: ${figures(measured.slice(2 * third).map((p) => p.lag))}; ` +
    `at the last painted frame (${measured.at(-1).effect ?? 'text'} ${measured.at(-1).frame}): ${measured.at(-1).lag.toFixed(1)} ms`)
  if (stop) console.log(`  the music stopped ${stop.lag.toFixed(1)} ms after its time; the end screen came ${stop.endScreen.toFixed(1)} ms after the stop`)
  console.log(`  main thread: ${(mainThreadMilliseconds(threadsBefore, threadsAfter) / frames).toFixed(2)} ms of processor time a frame, ` +
    `tasks ${((tasksAfter - tasksBefore) / frames).toFixed(2)} ms a frame over ${frames} frames ` +
    `(${(frames / seconds).toFixed(1)} a second, busy ${(100 * (tasksAfter - tasksBefore) / (1000 * seconds)).toFixed(0)} %), ` +
    `${seconds.toFixed(1)} s from the music's start to the end screen (natively ` +
    `${(((rows.findLast((r) => r.mode === 'graphics').tick + 1) * kRetrace - musicStart) / 1000).toFixed(1)} s)`)
}

// What the screen showed from the device's choice until the music was heard:
// each screen (the text of the latest picture at each animation frame) and
// how long it stood.
async function measureLink() {
  const page = await browser.newPage()
  await throttle(page)
  await page.goto(`${server.url}/?${options.query}`)
  await page.waitForFunction(() => window.tessarineTest !== undefined, null, { timeout: 120_000 })
  await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
  const seen = page.evaluate(() => new Promise((resolve) => {
    const start = performance.now()
    const screens = []
    let heardAt = null
    const look = () => {
      const now = performance.now() - start
      const { text, mode } = window.tessarineTest.state()
      const screen = mode !== 'text' ? 'graphics' : text.includes('Music by') ? 'the intro lines' :
        text.includes('Loading module') ? 'the loading line, no intro' : 'the menu'
      if (screens.at(-1)?.screen !== screen) screens.push({ screen, from: now })
      if (heardAt === null && window.tessarineTest.clock().heard !== null) heardAt = now
      if (heardAt !== null && now > heardAt + 500) return resolve({ screens, heardAt })
      requestAnimationFrame(look)
    }
    look()
  }))
  await page.keyboard.press('7')
  await page.keyboard.press('Enter')
  const { screens, heardAt } = await seen
  console.log(`1.6 Mbit/s: the music was heard ${(heardAt / 1000).toFixed(2)} s after the device was chosen; the screen:`)
  for (const { screen, from } of screens) {
    console.log(`  from ${(from / 1000).toFixed(2)} s (${((from - heardAt) / 1000).toFixed(2)} s from the music): ${screen}`)
  }
  await page.close()
}

try {
  if (options.link) await measureLink()
  else for (const rate of options.rates.split(',').map(Number)) await measure(rate)
} finally {
  await browser.close()
  server.close()
  rmSync(work, { recursive: true, force: true })
}
