// Each kind of video the native program writes, decoded as a browser does:
// Chromium's ImageDecoder for .gif and .webp (every frame and its duration),
// a <video> element for .mp4, .mov and .webm (its duration, and the frames
// it decoded while it played to its end). The videos are made here by the
// native build (TESSARINE_NATIVE, default ../build/tessarine) from a stretch
// of the show cut into several pieces, with a capture of the same run whose
// frames.csv gives the retraces every video must hold; and a whole show's
// .mp4 and .gif stopped while they are made.
// TESSARINE_VIDEOS_ARGS replaces the stretch's options (e.g. "--force" for
// the whole show at the kinds' own sizes); TESSARINE_VIDEOS_KINDS the kinds.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync, spawn } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { extname, join, resolve } from 'node:path'
import { launchChromium } from './browser.js'

const kRetraceHz = 35043 / 500
const native = resolve(process.env.TESSARINE_NATIVE ?? '../build/tessarine')
const data = resolve(process.env.TESSARINE_DATA ?? '../assets')
const stretch = (process.env.TESSARINE_VIDEOS_ARGS ??
  '--from cube --to tunnel --video-size 120 --video-jobs 4').split(' ').filter(Boolean)
const kinds = (process.env.TESSARINE_VIDEOS_KINDS ?? 'gif webp mp4 mov webm').split(' ').filter(Boolean)
const kTypes = {
  '.gif': 'image/gif', '.webp': 'image/webp', '.mp4': 'video/mp4', '.mov': 'video/quicktime',
  '.webm': 'video/webm',
}

let folder
let retraces
let server
let url
let browser
const made = {}  // kind -> its file

// The videos, one run each; the first with the capture.
function makeVideos() {
  folder = mkdtempSync(join(tmpdir(), 'tessarine-videos-'))
  kinds.forEach((kind, i) => {
    const file = join(folder, `show.${kind}`)
    const capture = i === 0 ? ['--capture', join(folder, 'capture')] : []
    execFileSync(native, ['--headless', '--data', data, '--keys', '7', ...stretch, ...capture, '--video', file],
      { stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, BLASTER: '', ULTRASND: '', DAC: '' } })
    made[kind] = file
  })
  const rows = readFileSync(join(folder, 'capture', 'frames.csv'), 'utf8').trim().split('\n').slice(1)
  retraces = rows.length
  // After the fade the end screen (text mode, the show's last row) stays 5 s
  // (--end-hold), which the capture does not hold.
  const to = stretch.indexOf('--to')
  const toEnd = to < 0 || stretch[to + 1] === 'end'
  if (toEnd && rows.at(-1).split(',')[1] === 'text' && !stretch.includes('--end-hold')) retraces += Math.round(5 * kRetraceHz)
}

before(async () => {
  makeVideos()
  server = createServer((request, response) => {
    // An empty page of this origin, for the decoders to fetch from.
    if (request.url === '/') {
      response.writeHead(200, { 'Content-Type': 'text/html' })
      response.end('<!doctype html><title>videos</title>')
      return
    }
    const name = join(folder, decodeURIComponent(new URL(request.url, 'http://localhost').pathname))
    try {
      const body = readFileSync(name)
      response.writeHead(200, { 'Content-Type': kTypes[extname(name)] ?? 'application/octet-stream' })
      response.end(body)
    } catch {
      response.writeHead(404)
      response.end()
    }
  })
  await new Promise((done) => server.listen(0, '127.0.0.1', done))
  url = `http://127.0.0.1:${server.address().port}`
  browser = await launchChromium({ args: ['--disable-gpu', '--autoplay-policy=no-user-gesture-required'] })
})

after(async () => {
  await browser?.close()
  server?.close()
  if (folder) rmSync(folder, { recursive: true, force: true })
})

// ImageDecoder over the whole file: its frames and their durations.
async function decodeImage(kind, name = `show.${kind}`) {
  const page = await browser.newPage()
  await page.goto(`${url}/`)
  const result = await page.evaluate(async ({ src, type }) => {
    const response = await fetch(src)
    const decoder = new ImageDecoder({ data: await response.arrayBuffer(), type })
    await decoder.tracks.ready
    await decoder.completed
    const track = decoder.tracks.selectedTrack
    let microseconds = 0
    let decoded = 0
    for (let i = 0; i < track.frameCount; ++i) {
      const { image, complete } = await decoder.decode({ frameIndex: i })
      if (complete) ++decoded
      microseconds += image.duration ?? 0
      image.close()
    }
    return { frames: track.frameCount, decoded, seconds: microseconds / 1e6, animated: track.animated }
  }, { src: `${url}/${name}`, type: kTypes[`.${kind}`] })
  await page.close()
  return result
}

// A <video> played to its end at 16 times its speed: its duration and the
// frames it decoded.
async function playVideo(kind, name = `show.${kind}`) {
  const page = await browser.newPage()
  await page.goto(`${url}/`)
  const result = await page.evaluate(async (src) => {
    const element = document.createElement('video')
    element.muted = true
    document.body.append(element)
    const ended = new Promise((resolve, reject) => {
      element.addEventListener('ended', () => resolve('ended'))
      element.addEventListener('error', () => reject(new Error(`media error ${element.error?.code}: ${element.error?.message}`)))
    })
    element.src = src
    await new Promise((resolve) => element.addEventListener('loadedmetadata', resolve, { once: true }))
    const duration = element.duration
    element.playbackRate = 16
    await element.play()
    const how = await Promise.race([ended, new Promise((resolve) => setTimeout(() => resolve('timed out'), 120000))])
    const quality = element.getVideoPlaybackQuality()
    return { how, duration, currentTime: element.currentTime, frames: quality.totalVideoFrames }
  }, `${url}/${name}`)
  await page.close()
  return result
}

// The whole show as `kind` at its own size (some seconds to make), stopped
// by SIGINT `after` ms into its making: the status and what the program said.
function stopped(kind, after) {
  const file = join(folder, `stopped.${kind}`)
  return new Promise((done, failed) => {
    const run = spawn(native, ['--headless', '--data', data, '--keys', '7', '--force', '--video', file],
      { stdio: ['ignore', 'ignore', 'pipe'] })
    let said = ''
    run.stderr.on('data', (text) => { said += text })
    const timer = setTimeout(() => run.kill('SIGINT'), after)
    run.on('error', failed)
    run.on('close', (status, signal) => {
      clearTimeout(timer)
      done({ status: status ?? 128 + (signal === 'SIGINT' ? 2 : 0), said })
    })
  })
}

// A stop while the video is made keeps it from its start, up to where its
// encoders had got, as a file that plays to its own end.
for (const kind of ['mp4', 'gif'].filter((k) => kinds.includes(k))) {
  test(`a .${kind} stopped while it is made plays to its end`, async () => {
    const { status, said } = await stopped(kind, 1000)
    assert.equal(status, 130, said)
    const held = said.match(/holds the first ([0-9.]+) s|holds all ([0-9.]+) s/)
    assert.ok(held, said)
    const seconds = Number(held[1] ?? held[2])
    if (kind === 'gif') {
      const result = await decodeImage(kind, `stopped.${kind}`)
      console.log(`stopped .${kind}: ${result.frames} frames, ${result.seconds.toFixed(2)} s (said ${seconds} s)`)
      assert.equal(result.decoded, result.frames, JSON.stringify(result))
      assert.ok(Math.abs(result.seconds - seconds) < 0.1, `${result.seconds} s, not about ${seconds} s`)
    } else {
      const result = await playVideo(kind, `stopped.${kind}`)
      console.log(`stopped .${kind}: ${result.frames} frames played, ${result.duration.toFixed(3)} s (said ${seconds} s)`)
      assert.equal(result.how, 'ended', JSON.stringify(result))
      assert.ok(Math.abs(result.duration - seconds) < 0.06, `duration ${result.duration}, not about ${seconds}`)
      assert.ok(Math.abs(result.frames - seconds * kRetraceHz) <= 4, JSON.stringify(result))
    }
  })
}

for (const kind of kinds) {
  const still = kind === 'gif' || kind === 'webp'
  test(`the .${kind} decodes whole in the browser`, async () => {
    const seconds = retraces / kRetraceHz
    const size = (statSync(made[kind]).size / 1e6).toFixed(1)
    if (still) {
      const result = await decodeImage(kind)
      console.log(`.${kind}: ${size} MB, ${result.frames} frames, ${result.seconds.toFixed(2)} s (${retraces} retraces: ${seconds.toFixed(2)} s)`)
      assert.equal(result.decoded, result.frames, JSON.stringify(result))
      // 20 pictures a second, each piece (of at most 250 retraces) rounded to
      // whole pictures; WebP's encoder makes a picture that stands still one.
      const pieces = Math.ceil(retraces / 250)
      const most = seconds * 20 + pieces + 1
      const least = kind === 'webp' ? 1 : seconds * 20 - pieces - 1
      assert.ok(result.frames >= least && result.frames <= most, `${result.frames} frames for ${seconds.toFixed(2)} s`)
      assert.ok(Math.abs(result.seconds - seconds) < 0.06, `${result.seconds} s, not about ${seconds.toFixed(3)} s`)
    } else {
      const result = await playVideo(kind)
      console.log(`.${kind}: ${size} MB, ${result.frames} frames played, ${result.duration.toFixed(3)} s (${retraces} retraces: ${seconds.toFixed(3)} s)`)
      assert.equal(result.how, 'ended', JSON.stringify(result))
      assert.ok(Math.abs(result.duration - seconds) < 0.05, `duration ${result.duration}, not about ${seconds}`)
      assert.ok(Math.abs(result.currentTime - result.duration) < 0.05, JSON.stringify(result))
      assert.equal(result.frames, retraces, JSON.stringify(result))
    }
  })
}
