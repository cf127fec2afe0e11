// The page's CRT view (crt.js with platform/host/picture/crt.glsl) in
// headless Chromium's WebGL2 (SwiftShader, on the processor) against the
// native scaler: the pictures and sizes of the native shader test, drawn by
// tests/host/window/crt_reference (built with the native program; $BUILD_DIR
// or build/, or the program named by $TESSARINE_CRT_REFERENCE), within the
// tolerance it writes beside them.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { launchChromium } from './browser.js'
import { serve } from './server.js'

const here = dirname(fileURLToPath(import.meta.url))
const root = resolve(here, '..', '..')
const tool = process.env.TESSARINE_CRT_REFERENCE ??
  resolve(root, process.env.BUILD_DIR ?? 'build', 'tests', 'host', 'window', 'crt_reference')

// Runs in the page: draws one case and compares it with what the scaler drew.
const kHarness = `<!doctype html>
<meta charset="utf-8">
<title>CRT view</title>
<script type="module">
import { createCrtView } from './crt.js'
window.crtCase = async (c) => {
  const canvas = document.createElement('canvas')
  canvas.width = c.width
  canvas.height = c.height
  const view = await createCrtView(canvas)
  if (!view.supported) return { reason: view.reason }
  const load = async (name) => new Uint8Array(await (await fetch(name)).arrayBuffer())
  const source = new Uint8ClampedArray((await load(c.name + '.source.rgba')).buffer)
  const expected = await load(c.name + '.expected.rgb')
  view.draw(source, c.sourceWidth, c.sourceHeight, { mode: c.mode, place: c.place })
  const gl = canvas.getContext('webgl2')
  const shown = new Uint8Array(c.width * c.height * 4)
  gl.readPixels(0, 0, c.width, c.height, gl.RGBA, gl.UNSIGNED_BYTE, shown)
  let most = 0, count = 0
  for (let y = 0; y < c.height; ++y) {
    for (let x = 0; x < c.width; ++x) {
      const s = ((c.height - 1 - y) * c.width + x) * 4, e = (y * c.width + x) * 3
      for (let k = 0; k < 3; ++k) {
        const d = Math.abs(shown[s + k] - expected[e + k])
        if (d > most) most = d
        if (d) ++count
      }
    }
  }
  const info = gl.getExtension('WEBGL_debug_renderer_info')
  const renderer = gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER)
  return { most, count, values: c.width * c.height * 3, renderer }
}
window.crtOnTwoDimensionalCanvas = async () => {
  const canvas = document.createElement('canvas')
  canvas.getContext('2d')
  const view = await createCrtView(canvas)
  return { supported: view.supported, reason: view.reason }
}
</script>
`

let folder
let server
let browser
let profile

before(async () => {
  assert.ok(existsSync(tool), `no ${tool}: build the native program first (scripts/build)`)
  folder = mkdtempSync(join(tmpdir(), 'tessarine-crt-'))
  execFileSync(tool, [folder])
  copyFileSync(join(root, 'web', 'crt.js'), join(folder, 'crt.js'))
  copyFileSync(join(root, 'platform', 'host', 'picture', 'crt.glsl'), join(folder, 'crt.glsl'))
  writeFileSync(join(folder, 'index.html'), kHarness)
  server = await serve(folder)
  profile = mkdtempSync(join(tmpdir(), 'tessarine-chromium-'))
  // WebGL2 on the processor, the same on every machine.
  browser = await launchChromium({ profile, args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] })
})

after(async () => {
  await browser?.close()
  server?.close()
  for (const path of [folder, profile]) if (path) rmSync(path, { recursive: true, force: true })
})

async function openHarness() {
  const page = await browser.newPage()
  await page.goto(`${server.url}/`)
  await page.waitForFunction(() => typeof window.crtCase === 'function')
  return page
}

test('the WebGL2 view draws the native scaler\'s CRT look', async () => {
  const reference = JSON.parse(readFileSync(join(folder, 'cases.json'), 'utf8'))
  const page = await openHarness()
  let most = 0
  for (const c of reference.cases) {
    const result = await page.evaluate((c) => window.crtCase(c), c)
    assert.equal(result.reason, undefined, `${c.name}: no WebGL2 view: ${result.reason}`)
    console.log(`crt: ${c.name} (${result.renderer}): at most ${result.most} level(s) apart, ` +
      `${result.count} of ${result.values} channel values differ`)
    assert.ok(result.most <= reference.maxLevelDifference, `${c.name}: ${result.most} levels apart`)
    assert.ok(result.count <= reference.maxDifferingShare * result.values,
      `${c.name}: ${result.count} of ${result.values} channel values differ`)
    most = Math.max(most, result.most)
  }
  console.log(`crt: the WebGL2 view and the scaler: at most ${most} level(s) apart`)
  await page.close()
})

test('a canvas that cannot draw with WebGL2 gets no view, and a reason', async () => {
  const page = await openHarness()
  const result = await page.evaluate(() => window.crtOnTwoDimensionalCanvas())
  assert.equal(result.supported, false)
  assert.match(result.reason, /WebGL2/)
  await page.close()
})
