// The page around the show: it fetches the show's two files into the
// machine's folder, shows each retrace's picture on the canvas, passes keys
// to the machine's keyboard and plays the music. platform/host/browser/ calls the
// `page` object below. Query: ?BLASTER=...&ULTRASND=...&DAC=... set what
// automatic detection sees; ?no-card-filter leaves out the cards' output
// stages; for tests, ?fast runs the clock unpaced, ?record
// keeps a hash of every retrace's picture and ?hold waits for
// tessarineTest.start() before the show starts.
import createTessarine from './tessarine.js'
import { Music } from './music.js'

const params = new URLSearchParams(location.search)
const canvas = document.getElementById('screen')
const canvas2d = canvas.getContext('2d')
const statusLine = document.getElementById('status')
const music = new Music({ cardFilter: !params.has('no-card-filter') })

// Key names as the machine's keyboard knows them (KeyFromName).
const kKeyNames = {
  Enter: 'Enter', Escape: 'Esc', ' ': 'Space', ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left',
  ArrowRight: 'Right', Backspace: 'Backspace', Tab: 'Tab', Home: 'Home', End: 'End', PageUp: 'PgUp',
  PageDown: 'PgDn', Insert: 'Ins', Delete: 'Del',
}

function keyName(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return undefined
  if (kKeyNames[event.key]) return kKeyNames[event.key]
  if (/^F([1-9]|10)$/.test(event.key)) return event.key
  if (event.key.length === 1 && event.key >= ' ' && event.key <= '~') return event.key
  return undefined
}

const keys = []
let keyArrived = null

function toggleFullscreen() {
  const stage = document.getElementById('stage')
  if (document.fullscreenElement) document.exitFullscreen()
  else stage.requestFullscreen()
}

document.addEventListener('keydown', (event) => {
  music.resume()
  if (event.altKey && event.key === 'Enter') {
    toggleFullscreen()
    event.preventDefault()
    return
  }
  const name = keyName(event)
  if (name === undefined) return
  event.preventDefault()
  keys.push(name)
  if (keyArrived) keyArrived()
})
document.addEventListener('click', () => music.resume())
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen)

// What tests read: the last picture's state, and pictures at chosen moments.
const shown = { mode: null, text: '', effect: null, frame: 0, tick: 0, presents: 0, status: null }
const wanted = []  // {matches(shown), resolve}

// FNV-1a over the picture's 32-bit words (tests/show.test.js hashes the same way).
function pictureHash(rgba) {
  const words = new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length / 4)
  let hash = 0x811c9dc5
  for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ words[i], 0x01000193) >>> 0
  return hash
}
const recorded = params.has('record') ? [] : null  // [tick, hash] per retrace

function canvasPicture() {
  const { data } = canvas2d.getImageData(0, 0, canvas.width, canvas.height)
  let binary = ''
  for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000))
  return { width: canvas.width, height: canvas.height, rgba: btoa(binary) }
}

function answerWanted() {
  for (let i = wanted.length - 1; i >= 0; --i) {
    if (wanted[i].matches(shown)) {
      wanted[i].resolve({ ...shown, picture: canvasPicture() })
      wanted.splice(i, 1)
    }
  }
}

function when(matches) {
  if (matches(shown)) return Promise.resolve({ ...shown, picture: canvasPicture() })
  return new Promise((resolve) => wanted.push({ matches, resolve }))
}

window.tessarineTest = {
  state: () => ({ ...shown, music: music.state() }),
  // The canvas as the retrace that shows this effect frame left it.
  frameAt: (effect, frame) => when((s) => s.effect === effect && s.frame === frame),
  // The canvas when the text screen first holds this text.
  textShown: (text) => when((s) => s.mode === 'text' && s.text.includes(text)),
  // The canvas at the first graphics retrace.
  graphicsShown: () => when((s) => s.mode === 'graphics'),
  ended: () => when((s) => s.status !== null),
  recorded: () => recorded,
  // `seconds` of the show's module from its start through a device, as the
  // page plays it (16-bit stereo, as an ordinary array).
  renderSound: async (device, volume, seconds) =>
    Array.from(await music.render(await fetchFile('vortan_9.mod'), device, volume, seconds)),
  start: () => release(),
}
let release = () => {}
const held = params.has('hold') ? new Promise((resolve) => (release = resolve)) : null

const page = {
  paced: !params.has('fast'),
  sleepUntil: (milliseconds) =>
    new Promise((resolve) => setTimeout(resolve, Math.max(0, milliseconds - performance.now()))),
  nextKey: () => keys.shift(),
  waitForKey: () =>
    new Promise((resolve) => {
      if (keys.length) return resolve()
      keyArrived = () => {
        keyArrived = null
        resolve()
      }
    }),
  present(rgba, width, height, tick, text, effect, frame) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width
      canvas.height = height
    }
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length)
    canvas2d.putImageData(new ImageData(pixels, width, height), 0, 0)
    shown.mode = width === 320 ? 'graphics' : 'text'
    if (text !== null) shown.text = text
    shown.effect = effect
    shown.frame = effect === null ? 0 : frame
    shown.tick = tick
    shown.presents += 1
    if (recorded && tick >= 0) recorded.push([tick, pictureHash(rgba)])
    if (wanted.length) answerWanted()
  },
  finished(status) {
    shown.status = status
    statusLine.textContent = `The show has ended (exit status ${status}).`
    if (wanted.length) answerWanted()
  },
  music,
}

// A file the server does not have is missing for the show too.
async function fetchFile(name) {
  try {
    const response = await fetch(name)
    return response.ok ? new Uint8Array(await response.arrayBuffer()) : null
  } catch {
    return null
  }
}

async function start() {
  const names = ['vortan_9.mod', 'sh.pcx']
  const files = await Promise.all(names.map(fetchFile))
  statusLine.textContent = 'Keys go to the show; a key or click starts the sound.'
  await held
  await createTessarine({
    page,
    preRun: [
      (machine) => {
        names.forEach((name, i) => files[i] && machine.FS.writeFile(name, files[i]))
        for (const variable of ['BLASTER', 'ULTRASND', 'DAC']) {
          if (params.has(variable)) machine.ENV[variable] = params.get(variable)
        }
      },
    ],
  })
  canvas.focus()
}

start().catch((error) => {
  statusLine.textContent = `The show cannot start: ${error}`
})
