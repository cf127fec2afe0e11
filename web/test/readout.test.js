// What the canvas shows, in the page's accessibility tree (Playwright's ARIA
// snapshot, and Chromium's own tree through CDP): the device menu and its
// entries as buttons that choose as a tap does, the further menu's fields
// with their values, the end screen's credits, and a live region that says
// the entry chosen, a changed value and each part of the show as it begins.
// The texts expected are the native capture's text screens
// (TESSARINE_REFERENCE, made by scripts/test-web).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { readdirSync, readFileSync } from 'node:fs'
import { spawnSync } from 'node:child_process'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchChromium } from './browser.js'
import { serve } from './server.js'

const here = dirname(fileURLToPath(import.meta.url))
const dist = process.env.TESSARINE_WEB_DIST ?? join(here, '..', 'dist')
const reference = process.env.TESSARINE_REFERENCE
assert.ok(reference, 'TESSARINE_REFERENCE must name the native reference folder (scripts/test-web makes it)')
const program = resolve(here, '..', '..', process.env.BUILD_DIR ?? 'build', 'tessarine')

// A text screen of a native capture, by a text it holds: its rows.
function nativeScreen(capture, holding) {
  const folder = join(reference, capture)
  const file = readdirSync(folder).filter((name) => name.endsWith('.txt')).sort()
    .find((name) => readFileSync(join(folder, name), 'utf8').includes(holding))
  assert.ok(file, `no text screen with "${holding}" in ${folder}`)
  return readFileSync(join(folder, file), 'utf8').split('\n')
}
const tidy = (line) => line.trim().replace(/\s+/g, ' ')

// The show's parts after the intro, as the native program names them.
function nativeParts() {
  const refused = spawnSync(program, ['--headless', '--from=?'], { encoding: 'utf8' })
  const names = refused.stderr.match(/^tessarine: --from takes [^(]*\(([^)]*)\)/)
  assert.ok(refused.status === 64 && names, `${program} --from=?: ${refused.status} ${refused.stderr}`)
  return names[1].split(', ')
}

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

test('the menu, the settings and the end screen are text in the accessibility tree; its buttons choose as a tap does',
  { timeout: 120_000 }, async (t) => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 960 } })
    const page = await context.newPage()
    const errors = []
    page.on('pageerror', (error) => errors.push(error.message))
    await page.goto(`${server.url}/?fast&hold`)
    await page.waitForFunction(() => window.tessarineTest !== undefined)
    // Everything the live region says, from the start.
    await page.evaluate(() => {
      window.said = []
      new MutationObserver((records) => {
        for (const record of records) for (const node of record.addedNodes) window.said.push(node.textContent)
      })
        .observe(document.getElementById('readout-live'), { childList: true, characterData: true, subtree: true })
      window.seen = window.tessarineTest.textShown('Choose the sound device')
      window.tessarineTest.start()
    })
    await page.evaluate(() => window.seen)
    const region = page.getByRole('region', { name: 'The screen as text' })

    // The menu: the banner, the prompt, each entry a button, the first chosen.
    const menu = nativeScreen('capture', 'Choose the sound device')
    const entries = menu.filter((line) => /^\s*[1-9]\.\s/.test(line)).map(tidy)
    assert.equal(entries.length, 9)
    const snapshot = await region.ariaSnapshot()
    t.diagnostic(`at the menu:\n${snapshot}`)
    assert.match(snapshot, new RegExp(`heading "${tidy(menu[0]).replace(/[.()]/g, '\\$&')}"`))
    assert.ok(snapshot.includes(tidy(menu[2])), 'the prompt')
    for (const entry of entries) assert.equal(await region.getByRole('button', { name: entry, exact: true }).count(), 1, entry)
    assert.deepEqual(await region.locator('[aria-current="true"]').allTextContents(), [entries[0]])
    assert.ok((await page.evaluate(() => window.said.at(-1))).endsWith(`Chosen: ${entries[0]}.`))
    // The menu's keys on the show move the choice, and the tree says so.
    await page.focus('#screen')
    await page.keyboard.press('ArrowDown')
    await page.waitForFunction((e) => window.said.at(-1) === `Chosen: ${e}.`, entries[1])
    assert.deepEqual(await region.locator('[aria-current="true"]').allTextContents(), [entries[1]])

    // An entry's button as a screen reader presses it: the Sound Blaster 16's further menu.
    const blaster16 = entries.find((entry) => entry.startsWith('7.'))
    await region.getByRole('button', { name: blaster16, exact: true }).press('Enter')
    const shown = await page.evaluate(() => window.tessarineTest.textShown('Left/Right changes'))
    const settings = nativeScreen('sound-blaster-16', 'Left/Right changes')
    const fields = settings.filter((line) => /^\s+[A-Za-z][A-Za-z ]*: \S+\s*$/.test(line)).map(tidy)
    assert.ok(fields.length >= 3, `fields: ${fields}`)
    const settingsSnapshot = await region.ariaSnapshot()
    t.diagnostic(`at the settings:\n${settingsSnapshot}`)
    for (const field of fields) {
      assert.ok(settingsSnapshot.includes(`text: "${field}"`), `${field} in the tree`)
      const name = field.split(':')[0]
      for (const which of ['previous', 'next']) {
        assert.equal(await region.getByRole('button', { name: `${name}: ${which} value`, exact: true }).count(), 1, `${name}: ${which}`)
      }
    }
    assert.ok(settingsSnapshot.includes(tidy(settings.find((line) => line.includes('settings')))), 'the title')
    // The next interrupt: the screen's own text changes, and the tree and the live region say the value.
    const interrupt = (text) => text.split('\n').map(tidy).find((line) => line.startsWith('Interrupt:'))
    await region.getByRole('button', { name: 'Interrupt: next value' }).press('Enter')
    const changed = await page.waitForFunction((before) => {
      const line = window.tessarineTest.state().text.split('\n').map((l) => l.trim()).find((l) => l.startsWith('Interrupt:'))
      return line !== before && line
    }, interrupt(shown.text))
    const now = await changed.jsonValue()
    await page.waitForFunction((value) => window.said.at(-1) === `Chosen: ${value}.`, now)
    assert.ok((await region.ariaSnapshot()).includes(`text: "${now}"`), `${now} in the tree`)

    // Accept: the show; the end screen's credits, as text, without the frame of shade blocks.
    const end = page.evaluate(() => window.tessarineTest.textShown('press enter to confirm'))
    await region.getByRole('button', { name: 'Accept' }).press('Enter')
    await end
    const credits = nativeScreen('capture', 'greets:').filter((line) => line.trim() && !/^[▓\s]*$/.test(line)).map(tidy)
    const endSnapshot = await region.ariaSnapshot()
    t.diagnostic(`at the end screen:\n${endSnapshot}`)
    assert.deepEqual(await region.locator('p').allTextContents(), credits)
    assert.doesNotMatch(endSnapshot, /▓/)
    // In Chromium's own accessibility tree, as a screen reader gets it.
    const session = await context.newCDPSession(page)
    const { nodes } = await session.send('Accessibility.getFullAXTree')
    const texts = new Set(nodes.filter((node) => node.role?.value === 'StaticText').map((node) => node.name?.value))
    for (const line of credits) assert.ok(texts.has(line), `"${line}" in the accessibility tree`)

    // The player's messages and the intro's lines said as they came on the screen.
    const said = await page.evaluate(() => window.said)
    t.diagnostic(`the live region said: ${JSON.stringify(said)}`)
    const intro = nativeScreen('sound-blaster-16', 'Music by')
    for (const line of [intro.find((l) => l.includes('Music by')), intro.find((l) => l.startsWith('Loading'))]) {
      assert.ok(line, 'a line of the native intro')
      assert.ok(said.some((text) => text.includes(tidy(line))), `"${tidy(line)}" said: ${JSON.stringify(said)}`)
    }
    // Each part said as it began, in the show's order.
    const names = nativeParts()
    const parts = said.map((text) => names.find((name) => text.startsWith(`${name}: `))).filter(Boolean)
    assert.deepEqual(parts, names.slice(1))
    await region.getByRole('button', { name: 'End the show' }).press('Enter')
    assert.equal((await page.evaluate(() => window.tessarineTest.ended())).status, 0)
    assert.deepEqual(errors, [])
    await context.close()
  })
