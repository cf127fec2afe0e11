// The viewer's choices kept in the browser: the scaling, the CRT look, the
// volume, the sound off and the device, made through the controls and the
// menu, are there again at the next visit; a link's words win over them; a
// stored value the page cannot use is ignored and said once; Forget drops
// them; a browser that refuses the page its storage still shows the show.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchChromium } from './browser.js'
import { serve } from './server.js'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')
const kKey = 'tessarine.choices'

let server
let browser

before(async () => {
  server = await serve(dist)
  // WebGL2 on SwiftShader, for the CRT look.
  browser = await launchChromium({ args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] })
})

after(async () => {
  await browser?.close()
  server?.close()
})

async function open(context, path = '/?fast') {
  const page = await context.newPage()
  const errors = []
  page.on('pageerror', (error) => errors.push(error.message))
  page.on('console', (message) => {
    if (message.type() === 'error' && !message.text().startsWith('Failed to load resource')) errors.push(message.text())
  })
  await page.goto(`${server.url}${path}`)
  await page.waitForFunction(() => window.tessarineTest !== undefined)
  await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
  return { page, errors }
}

// What the controls show, and the show's sound.
const controlsOf = (page) => page.evaluate(() => ({
  scale: document.getElementById('scale').value,
  volume: document.getElementById('volume').value,
  mute: document.getElementById('mute').textContent,
  muted: window.tessarineShow.muted,
  gain: window.tessarineShow.volume,
  crt: document.getElementById('crt').checked,
  crtAvailable: !document.getElementById('crt-control').hidden && !document.getElementById('crt').disabled,
  note: document.getElementById('note').textContent,
}))
const stored = (page) => page.evaluate((key) => localStorage.getItem(key), kKey)

test('the choices made through the controls and the menu are there at the next visit; Forget drops them',
  { timeout: 120_000 }, async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 960 } })
    try {
      const { page, errors } = await open(context)
      const fresh = await controlsOf(page)
      assert.deepEqual([fresh.scale, fresh.volume, fresh.mute, fresh.crt], ['sharp', '100', 'Sound off', false])
      await page.selectOption('#scale', 'integer')
      await page.locator('#volume').fill('40')
      await page.click('#mute')
      await page.waitForFunction(() => !document.getElementById('crt-control').hidden)
      const crt = (await controlsOf(page)).crtAvailable
      if (crt) await page.check('#crt')
      // The Sound Blaster 16 by its digit, its settings accepted (the show takes keys while it has the focus).
      await page.focus('#screen')
      await page.keyboard.press('7')
      await page.evaluate(() => window.tessarineTest.textShown('Left/Right changes'))
      await page.keyboard.press('Enter')
      await page.evaluate(() => window.tessarineTest.graphicsShown())
      assert.deepEqual(JSON.parse(await stored(page)),
        { scale: 'integer', volume: 40, muted: true, device: 'blaster-16', ...(crt ? { crt: true } : {}) })

      // The next visit: the controls as they were left, the menu answered with
      // the device (as a #device link does) after its moment on the screen.
      const again = await open(context)
      const kept = await controlsOf(again.page)
      assert.deepEqual([kept.scale, kept.volume, kept.mute, kept.muted, kept.gain], ['integer', '40', 'Sound on', true, 0.4])
      if (crt) await again.page.waitForFunction(() => document.getElementById('crt').checked)
      const settings = await again.page.evaluate(() => window.tessarineTest.textShown('Left/Right changes'))
      assert.match(settings.text, /Sound Blaster 16/)
      await again.page.evaluate(() => window.tessarineTest.graphicsShown())
      assert.equal((await again.page.evaluate(() => window.tessarineTest.view())).smooth, false, 'integer scaling')

      // A link's words win over the stored ones.
      const linked = await open(context, '/?fast&scale=nearest#device=none')
      assert.equal((await controlsOf(linked.page)).scale, 'nearest')
      const banner = await linked.page.evaluate(() => window.tessarineTest.graphicsShown())
      assert.equal(banner.effect, 'plasma')
      assert.equal(await linked.page.evaluate(() => window.tessarineTest.state().music), null, 'no sound device')

      await linked.page.click('#forget')
      assert.equal(await stored(linked.page), null)
      assert.match((await controlsOf(linked.page)).note, /forgotten/)
      const forgotten = await open(context)
      const defaults = await controlsOf(forgotten.page)
      assert.deepEqual([defaults.scale, defaults.volume, defaults.mute, defaults.crt], ['sharp', '100', 'Sound off', false])
      for (const { errors: e } of [{ errors }, again, linked, forgotten]) assert.deepEqual(e, [])
    } finally {
      await context.close()
    }
  })

test('a stored choice the page cannot use is ignored and said once; the rest are taken', { timeout: 60_000 },
  async () => {
    const cases = [
      // what is stored, what the status says, the scaling and volume taken
      ['{"scale":"blurry","volume":40,"colour":"red","muted":"yes"}',
        /Ignored: the stored scale "blurry" is not one of sharp, integer, nearest; the stored choice colour means nothing here; the stored muted "yes" is not true or false\./,
        'sharp', '40'],
      ['{"volume":300,"device":"blaster-32","scale":"nearest"}',
        /Ignored: the stored volume 300 is not a whole number from 0 to 100; the stored device "blaster-32" is not one of auto, none, speaker/,
        'nearest', '100'],
      ['}{', /Ignored: the stored choices cannot be read\./, 'sharp', '100'],
      ['[1,2]', /Ignored: the stored choices cannot be read\./, 'sharp', '100'],
    ]
    for (const [text, note, scale, volume] of cases) {
      const context = await browser.newContext()
      try {
        await context.addInitScript(([key, value]) => {
          if (!sessionStorage.getItem('planted')) localStorage.setItem(key, value)
          sessionStorage.setItem('planted', '1')
        }, [kKey, text])
        const { page, errors } = await open(context)
        const shown = await controlsOf(page)
        assert.match(shown.note, note, text)
        assert.deepEqual([shown.scale, shown.volume], [scale, volume], text)
        // Said once: the next change keeps only what can be used, and the next visit says nothing.
        await page.click('#mute')
        await page.click('#mute')
        await page.reload()
        await page.waitForFunction(() => window.tessarineTest !== undefined)
        await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
        assert.equal((await controlsOf(page)).note, '', text)
        assert.deepEqual(errors, [])
      } finally {
        await context.close()
      }
    }
  })

test('a browser that refuses the page its storage shows the show all the same', { timeout: 60_000 }, async () => {
  const context = await browser.newContext()
  try {
    await context.addInitScript(() => Object.defineProperty(window, 'localStorage', {
      get: () => {
        throw new DOMException('The page may not keep anything', 'SecurityError')
      },
    }))
    const { page, errors } = await open(context)
    await page.selectOption('#scale', 'nearest')
    await page.click('#mute')
    await page.click('#forget')
    assert.match((await controlsOf(page)).note, /keeps no choices/)
    await page.focus('#screen')
    await page.keyboard.press('2')
    assert.equal((await page.evaluate(() => window.tessarineTest.graphicsShown())).effect, 'plasma')
    assert.deepEqual(errors, [])
  } finally {
    await context.close()
  }
})
