// The native program's .mp4 in headless Chromium: a browser must play it to
// its end and know how long it is. TESSARINE_VIDEO names the file (a clip
// that scripts/test-web makes), TESSARINE_VIDEO_SECONDS its length.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { basename, dirname, join } from 'node:path'
import { launchChromium } from './browser.js'
import { serve } from './server.js'

const video = process.env.TESSARINE_VIDEO
const seconds = Number(process.env.TESSARINE_VIDEO_SECONDS)
assert.ok(video && seconds > 0, 'TESSARINE_VIDEO and TESSARINE_VIDEO_SECONDS must name the clip (scripts/test-web makes it)')

let server
let browser
let profile

before(async () => {
  server = await serve(dirname(video))
  profile = mkdtempSync(join(tmpdir(), 'tessarine-chromium-'))
  browser = await launchChromium({ profile, args: ['--disable-gpu', '--autoplay-policy=no-user-gesture-required'] })
})

after(async () => {
  await browser?.close()
  server?.close()
  if (profile) rmSync(profile, { recursive: true, force: true })
})

test('the .mp4 plays in the browser to its end', async () => {
  const page = await browser.newPage()
  await page.setContent('<video muted playsinline></video>')
  const result = await page.evaluate(async (src) => {
    const element = document.querySelector('video')
    const canPlay = element.canPlayType('video/mp4; codecs="avc1.640028, mp4a.40.2"')
    const ended = new Promise((resolve, reject) => {
      element.addEventListener('ended', () => resolve('ended'))
      element.addEventListener('error', () => reject(new Error(`media error ${element.error?.code}: ${element.error?.message}`)))
    })
    element.src = src
    await element.play()
    const how = await Promise.race([ended, new Promise((resolve) => setTimeout(() => resolve('timed out'), 30000))])
    return {
      canPlay, how, duration: element.duration, currentTime: element.currentTime,
      width: element.videoWidth, height: element.videoHeight,
      frames: element.getVideoPlaybackQuality().totalVideoFrames,
    }
  }, `${server.url}/${basename(video)}`)
  assert.notEqual(result.canPlay, '', 'Chromium says it cannot play H.264 High with AAC')
  assert.equal(result.how, 'ended', JSON.stringify(result))
  assert.ok(Math.abs(result.duration - seconds) < 0.05, `duration ${result.duration}, not about ${seconds}`)
  assert.ok(Math.abs(result.currentTime - result.duration) < 0.05, JSON.stringify(result))
  assert.deepEqual([result.width, result.height], [640, 480])
  assert.ok(result.frames > 0, JSON.stringify(result))
  await page.close()
})
