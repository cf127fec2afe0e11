// The paced page's pictures against its music, measured against a native
// capture of the show with keys 7 and Enter (the Sound Blaster 16): its
// frames.csv, its pictures and its audio.wav, in the folder `native`. For
// pacing.test.js and web/tools/bench-pacing.mjs.
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { PNG } from 'pngjs'
import { firstSound } from './bands.js'

export const kRetrace = 1000 / 70.086  // ms
export const kBlaster16 = 5  // as platform::sound::Device counts
export const kShowVolume = 62

export function captureRows(native) {
  const lines = readFileSync(join(native, 'frames.csv'), 'utf8').trim().split('\n').slice(1)
  return lines.map((line) => {
    const [tick, mode, effect, frame, file] = line.split(',')
    return { tick: Number(tick), mode, effect: effect || null, frame: Number(frame) || 0, file }
  })
}

// FNV-1a over the picture's 32-bit words, as the page's record has it.
export function pictureHash(native, file) {
  const words = new Uint32Array(new Uint8Array(PNG.sync.read(readFileSync(join(native, file))).data).buffer)
  let hash = 0x811c9dc5
  for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ words[i], 0x01000193) >>> 0
  return hash
}

// Where the native run started its music, in ms of machine time: the first
// sound of its audio.wav less the first sound of the module as the page
// renders it from its start.
export async function nativeMusicStart(native, page) {
  const bytes = readFileSync(join(native, 'audio.wav'))
  const wav = new Int16Array(bytes.buffer.slice(bytes.byteOffset + 44, bytes.byteOffset + bytes.length))
  const rendered = Int16Array.from(
    await page.evaluate(([d, v]) => window.tessarineTest.renderSound(d, v, 0.5), [kBlaster16, kShowVolume]))
  return ((firstSound(wav) - firstSound(rendered)) * 1000) / 44100
}

// The Sound Blaster 16 from the menu, as the native reference chose it.
export async function chooseBlaster16(page) {
  await page.evaluate(() => window.tessarineTest.textShown('Choose the sound device'))
  await page.keyboard.press('7')
  await page.keyboard.press('Enter')
}

// The page's ticks run later than the native ones by the time the menu was
// up: the offset, from the first effect frame painted.
export function tickOffset(painted, rows) {
  const p = painted.find((q) => q.effect)
  return p.tick - rows.find((row) => row.effect === p.effect && row.frame === p.frame).tick
}

// Each painted frame's lag behind the music, in ms: where the music was
// heard when it was painted, less where the native show puts its picture in
// the music (its retrace's time after the native music's start). An
// effect's frame is found by its number, a text screen by its retrace.
export function lags(painted, rows, offset, musicStart) {
  const nativeTick = new Map(rows.filter((row) => row.effect).map((row) => [`${row.effect} ${row.frame}`, row.tick]))
  return painted.filter((p) => p.heard !== null && p.tick >= 0).map((p) => {
    const tick = p.effect ? nativeTick.get(`${p.effect} ${p.frame}`) : p.tick - offset
    return { ...p, lag: p.heard - (tick * kRetrace - musicStart) }
  })
}

export function figures(values) {
  const sorted = [...values].sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
  return `min ${sorted[0].toFixed(1)}, median ${at(0.5).toFixed(1)}, max ${sorted.at(-1).toFixed(1)} ms`
}
