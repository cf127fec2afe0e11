// The page on a phone's screen, on Playwright's phone profiles in headless
// Chromium: fullscreen gives the 4:3 picture the whole screen (as high as the
// screen on its side, as wide as it upright), in its middle, and asks for
// landscape; the controls come over the picture only while a finger is on
// the screen; the status line speaks of taps. And on any screen: the screen
// is kept on while the show plays (let go on a pause and at the end), the
// lock screen gets the title, the artwork and play/pause; what the browser
// refuses of these is said once and the show goes on.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { devices } from 'playwright-core'
import { launchChromium } from './browser.js'
import { serve } from './server.js'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')

let server
let browser

before(async () => {
  server = await serve(dist)
  browser = await launchChromium({ args: ['--disable-gpu'] })
})

after(async () => {
  await browser?.close()
  server?.close()
})

const profileOf = (name) => {
  const { defaultBrowserType, ...profile } = devices[name]
  return profile
}

// Records what the page asks of the screen's orientation and the Media
// Session, on top of what the browser does, and gives it Wake Locks of the
// test's own, which behave as the browser's and are kept for the test to
// look at (in a phone's profile the browser's can be granted or not, as its
// permission stands); with `refuse`, refusals instead.
const kWatch = ({ refuse }) => {
  window.asked = { locks: [], wake: [], handlers: {} }
  const orientation = screen.orientation
  if (orientation) {
    const lock = orientation.lock?.bind(orientation)
    orientation.lock = (kind) => {
      window.asked.locks.push(kind)
      return lock ? lock(kind) : Promise.reject(new DOMException('no lock', 'NotSupportedError'))
    }
  }
  const fakeLock = () => {
    const lock = new EventTarget()
    lock.released = false
    lock.release = async () => {
      lock.released = true
      lock.dispatchEvent(new Event('release'))
    }
    return lock
  }
  Object.defineProperty(navigator, 'wakeLock', {
    value: {
      request: async (type) => {
        if (type !== 'screen') throw new TypeError(`no ${type} lock`)
        if (refuse.includes('wake')) throw new DOMException('Wake Lock permission request denied', 'NotAllowedError')
        const lock = fakeLock()
        window.asked.wake.push(lock)
        return lock
      },
    },
  })
  const session = navigator.mediaSession
  const setActionHandler = session.setActionHandler.bind(session)
  session.setActionHandler = (action, handler) => {
    if (refuse.includes('session')) throw new TypeError(`The action "${action}" is not supported`)
    window.asked.handlers[action] = handler
    setActionHandler(action, handler)
  }
}

async function open(profile, path, refuse = []) {
  const context = await browser.newContext(profile)
  await context.addInitScript(kWatch, { refuse })
  const page = await context.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text())
  })
  await page.goto(`${server.url}${path}`)
  await page.waitForFunction(() => window.tessarineTest !== undefined)
  await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
  return { context, page, errors }
}

const place = (page) => page.evaluate(() => {
  const box = document.getElementById('screen').getBoundingClientRect()
  const side = document.getElementById('side')
  const foot = document.elementFromPoint(box.x + box.width / 2, box.bottom - 4)
  return {
    fullscreen: document.fullscreenElement?.id ?? null, screen: [innerWidth, innerHeight],
    picture: [box.x, box.y, box.width, box.height], controls: getComputedStyle(side).visibility,
    foot: foot?.id ?? foot?.tagName ?? null, status: document.getElementById('status').textContent,
    note: document.getElementById('note').textContent,
  }
})
// Enter on the menu keys: automatic detection, the Sound Blaster 16; Enter again accepts its settings.
async function chooseByKeypad(page) {
  await page.tap('#keypad button[data-key="Enter"]')
  await page.evaluate(() => window.tessarineTest.textShown('Enter accepts'))
  await page.tap('#keypad button[data-key="Enter"]')
}

const shown = ([x, y, w, h]) => `${Math.round(w)}x${Math.round(h)} at ${Math.round(x)},${Math.round(y)}`

for (const name of ['Pixel 7', 'Pixel 7 landscape', 'iPhone 13', 'iPhone 13 landscape']) {
  test(`${name}: fullscreen gives the picture the screen, in its middle; the controls come only with a finger`,
    { timeout: 60_000 }, async (t) => {
      const { context, page, errors } = await open(profileOf(name), '/?fast')
      try {
        const before = await place(page)
        assert.match(before.status, /\btap/i, 'the status line speaks of taps')
        assert.doesNotMatch(before.status, /\bkeys?\b|focus/i, 'and not of keys')
        await page.tap('#fullscreen')
        await page.waitForFunction(() => document.fullscreenElement !== null)
        // The picture's box follows the screen; the controls go when the finger has gone a while.
        await page.waitForFunction(() => getComputedStyle(document.getElementById('side')).visibility === 'hidden',
          null, { timeout: 20_000 })
        await page.waitForFunction(() => {
          const box = document.getElementById('screen').getBoundingClientRect()
          return Math.abs(box.width * 3 - box.height * 4) <= 4 && (box.width >= innerWidth - 1 || box.height >= innerHeight - 1)
        }, null, { timeout: 10_000 })
        const full = await place(page)
        t.diagnostic(`${name}: screen ${full.screen.join('x')}: picture ${shown(before.picture)} on the page, ` +
          `${shown(full.picture)} in fullscreen`)
        const [width, height] = full.screen
        const [x, y, w, h] = full.picture
        assert.equal(full.fullscreen, 'viewer')
        if (width > height) assert.ok(Math.abs(h - height) <= 1, `as high as the screen: ${shown(full.picture)}`)
        else assert.ok(Math.abs(w - width) <= 1, `as wide as the screen: ${shown(full.picture)}`)
        assert.ok(Math.abs(x - (width - w) / 2) <= 1 && Math.abs(y - (height - h) / 2) <= 1, `in the middle: ${shown(full.picture)}`)
        assert.deepEqual(await page.evaluate(() => window.asked.locks), ['landscape'])
        // At rest nothing lies over the picture: its foot is the picture's own.
        assert.equal(full.foot, 'screen')
        if (width < height) assert.match(full.note, /Turn the phone on its side/)

        // A finger on the screen brings the controls over the picture; they go a while after it is lifted.
        // The page's own clock says when the finger went and when the controls did.
        await page.evaluate(() => {
          const viewer = document.getElementById('viewer')
          window.lifted = null
          window.gone = null
          viewer.addEventListener('pointerup', () => (window.lifted = performance.now()), { capture: true })
          new MutationObserver(() => {
            if (window.lifted !== null && !viewer.classList.contains('touching')) window.gone ??= performance.now()
          }).observe(viewer, { attributes: true, attributeFilter: ['class'] })
        })
        const session = await context.newCDPSession(page)
        const point = { x: x + w / 2, y: y + h / 2 }
        await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] })
        await page.waitForFunction(() => getComputedStyle(document.getElementById('side')).visibility === 'visible')
        await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] })
        await page.waitForFunction(() => getComputedStyle(document.getElementById('side')).visibility === 'hidden',
          null, { timeout: 20_000 })
        const stayed = await page.evaluate(() => window.gone - window.lifted)
        t.diagnostic(`${name}: the controls stayed ${stayed.toFixed(0)} ms after the finger`)
        assert.ok(stayed >= 2900, `the controls stay for the finger to reach them: ${stayed} ms`)
        assert.equal((await place(page)).foot, 'screen')
        assert.deepEqual(errors, [])
      } finally {
        await context.close()
      }
    })
}

test('the screen is kept on while the show plays, let go on a pause and at its end; the lock screen pauses it',
  { timeout: 90_000 }, async () => {
    const { context, page, errors } = await open(profileOf('Pixel 7'), '/?fast')
    try {
      const locks = () => page.evaluate(() => window.asked.wake.map((lock) => lock.released))
      await page.waitForFunction(() => window.asked.wake.length === 1)
      assert.deepEqual(await locks(), [false], 'kept on from the start')
      const metadata = await page.evaluate(() => {
        const { title, artwork } = navigator.mediaSession.metadata
        return { title, artwork: artwork.map((a) => a.src), handlers: Object.keys(window.asked.handlers).sort() }
      })
      assert.equal(metadata.title, 'tessarine')
      assert.deepEqual(metadata.handlers, ['pause', 'play'])
      for (const src of metadata.artwork) {
        const answer = await page.evaluate((url) => fetch(url).then((r) => [r.status, r.headers.get('content-type')]), src)
        assert.deepEqual(answer, [200, 'image/png'], src)
      }
      assert.ok(metadata.artwork.some((src) => /\/preview\.[0-9a-f]{10}\.png$/.test(src)), 'the show\'s picture')

      // Paused and resumed by the lock screen's buttons, as by the page's own.
      await page.evaluate(() => window.asked.handlers.pause())
      assert.equal(await page.evaluate(() => window.tessarineShow.paused), true)
      assert.equal(await page.textContent('#pause'), 'Resume')
      assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), 'paused')
      await page.waitForFunction(() => window.asked.wake[0].released)
      await page.evaluate(() => window.asked.handlers.play())
      assert.equal(await page.evaluate(() => window.tessarineShow.paused), false)
      await page.waitForFunction(() => window.asked.wake.length === 2)
      await page.tap('#pause')
      await page.waitForFunction(() => window.asked.wake[1].released)
      await page.tap('#pause')
      await page.waitForFunction(() => window.asked.wake.length === 3)
      assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), 'playing')

      // To the end: the screen is let go.
      await chooseByKeypad(page)
      await page.evaluate(() => window.tessarineTest.textShown('greets:'))
      await page.tap('#screen')
      assert.equal((await page.evaluate(() => window.tessarineTest.ended())).status, 0)
      await page.waitForFunction(() => window.asked.wake.every((lock) => lock.released))
      assert.equal(await page.evaluate(() => navigator.mediaSession.playbackState), 'none')
      assert.deepEqual(errors, [])
    } finally {
      await context.close()
    }
  })

for (const [refused, said] of [['wake', /does not keep the screen on \(Wake Lock permission request denied\)/],
  ['session', /gives the lock screen no play and pause/]]) {
  test(`a browser that refuses the ${refused === 'wake' ? 'Wake Lock' : 'Media Session'}: said once, and the show goes on`,
    { timeout: 60_000 }, async () => {
      const { context, page, errors } = await open(profileOf('Pixel 7'), '/?fast', [refused])
      try {
        assert.match((await place(page)).note, said)
        await page.tap('#pause')
        await page.tap('#pause')
        // Said once: a pause and a resume bring it back no more.
        assert.doesNotMatch((await place(page)).note, said)
        // Asked for first, so that the unpaced show cannot run past it.
        const graphics = page.evaluate(() => window.tessarineTest.graphicsShown())
        await chooseByKeypad(page)
        assert.equal((await graphics).effect, 'plasma')
        assert.deepEqual(errors, [])
      } finally {
        await context.close()
      }
    })
}

test('a browser without fullscreen for a page (as an iPhone\'s) says so at the Fullscreen control, and goes on',
  { timeout: 60_000 }, async () => {
    const context = await browser.newContext(profileOf('iPhone 13'))
    await context.addInitScript(() => {
      delete Element.prototype.requestFullscreen
    })
    const page = await context.newPage()
    const errors = []
    page.on('pageerror', (error) => errors.push(error.message))
    try {
      await page.goto(`${server.url}/?fast`)
      await page.waitForFunction(() => window.tessarineTest !== undefined)
      await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
      await page.tap('#fullscreen')
      assert.match((await place(page)).note, /no fullscreen for a page/)
      assert.equal(await page.evaluate(() => document.fullscreenElement), null)
      const graphics = page.evaluate(() => window.tessarineTest.graphicsShown())
      await chooseByKeypad(page)
      assert.equal((await graphics).effect, 'plasma')
      assert.deepEqual(errors, [])
    } finally {
      await context.close()
    }
  })
