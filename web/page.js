// The page around the show: it fetches the show's two files into the
// machine's folder, shows each retrace's picture on the canvas, scaled as the
// control says, passes keys to the machine's keyboard and plays the music.
// platform/host/browser/ calls the `page` object below. Query:
// ?BLASTER=...&ULTRASND=...&DAC=... set what automatic detection sees (with
// none of them the machine announces its Sound Blaster 16); ?no-card-filter
// leaves out the cards' output stages; ?scale=sharp,
// integer or nearest; for tests, ?fast runs the clock unpaced, ?record keeps
// a hash of every retrace's picture and ?hold waits for tessarineTest.start()
// before the show starts.
import createTessarine from './tessarine.js'
import { Music } from './music.js'

const params = new URLSearchParams(location.search)
const canvas = document.getElementById('screen')
const screen2d = canvas.getContext('2d')
// The picture at its own size (320x200 or 720x400), as the machine hands it on.
const picture = document.createElement('canvas')
const canvas2d = picture.getContext('2d')
const statusLine = document.getElementById('status')
const scaleControl = document.getElementById('scale')
const againButton = document.getElementById('again')
const music = new Music({ cardFilter: !params.has('no-card-filter') })

// The scaling modes of the native program's scaler (platform/host/picture/scaler.h),
// drawn by the browser: nearest and integer are the picture's own pixels shown
// with sharp edges at the chosen size; sharp draws them by nearest pixel at the
// largest whole multiple that fits and lets the browser filter that linearly
// to the final size.
if (['sharp', 'integer', 'nearest'].includes(params.get('scale'))) scaleControl.value = params.get('scale')

// The largest 4:3 area in a width x height of device pixels.
function fourByThree(width, height) {
  return width * 3 <= height * 4 ? [width, Math.floor((width * 3) / 4)] : [Math.floor((height * 4) / 3), height]
}

// Integer mode: whole multiples for each direction, the largest within 1 % of
// 4:3, or where none fits the ones nearest to it (of those, the largest).
function integerScale(sw, sh, width, height) {
  let best = null
  for (let x = 1; x * sw <= width; ++x) {
    for (let y = 1; y * sh <= height; ++y) {
      const error = Math.abs(Math.log((x * sw * 3) / (y * sh * 4)))
      const within = error <= Math.log1p(0.01)
      const area = x * y
      const better = best === null ||
        (within !== best.within ? within
          : within ? area > best.area || (area === best.area && error < best.error)
            : error < best.error - 1e-12 || (Math.abs(error - best.error) <= 1e-12 && area > best.area))
      if (better) best = { x, y, error, within, area }
    }
  }
  return best ?? { x: 0, y: 0 }
}

function layout() {
  const stage = document.getElementById('stage')
  const ratio = window.devicePixelRatio || 1
  const sw = picture.width, sh = picture.height
  let [width, height] = fourByThree(Math.floor(stage.clientWidth * ratio), Math.floor(stage.clientHeight * ratio))
  width = Math.max(width, 1)
  height = Math.max(height, 1)
  const mode = scaleControl.value
  let pixels = [sw, sh], shown = [width, height]
  if (mode === 'integer') {
    const { x, y } = integerScale(sw, sh, width, height)
    if (x > 0) shown = [x * sw, y * sh]
  } else if (mode === 'sharp') {
    pixels = [Math.max(1, Math.floor(width / sw)) * sw, Math.max(1, Math.floor(height / sh)) * sh]
  }
  if (canvas.width !== pixels[0] || canvas.height !== pixels[1]) {
    canvas.width = pixels[0]
    canvas.height = pixels[1]
  }
  canvas.style.width = `${shown[0] / ratio}px`
  canvas.style.height = `${shown[1] / ratio}px`
  canvas.classList.toggle('pixels', mode !== 'sharp')
  paint()
}

function paint() {
  screen2d.imageSmoothingEnabled = false
  screen2d.drawImage(picture, 0, 0, canvas.width, canvas.height)
}

new ResizeObserver(layout).observe(document.getElementById('stage'))
scaleControl.addEventListener('change', () => {
  layout()
  canvas.focus()
})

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
  if (event.target === scaleControl) return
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
  const { data } = canvas2d.getImageData(0, 0, picture.width, picture.height)
  let binary = ''
  for (let i = 0; i < data.length; i += 0x8000) binary += String.fromCharCode(...data.subarray(i, i + 0x8000))
  return { width: picture.width, height: picture.height, rgba: btoa(binary) }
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
  // What the viewer sees: the status line, the canvas's pixels and its size on the page.
  view: () => ({
    status: statusLine.textContent, again: !againButton.hidden, pixels: [canvas.width, canvas.height],
    size: [parseFloat(canvas.style.width), parseFloat(canvas.style.height)], ratio: window.devicePixelRatio || 1,
    smooth: !canvas.classList.contains('pixels'),
  }),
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
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length)
    if (picture.width !== width || picture.height !== height) {
      picture.width = width
      picture.height = height
      canvas2d.putImageData(new ImageData(pixels, width, height), 0, 0)
      layout()
    } else {
      canvas2d.putImageData(new ImageData(pixels, width, height), 0, 0)
      paint()
    }
    shown.mode = width === 320 ? 'graphics' : 'text'
    if (text !== null) {
      shown.text = text
      if (text.includes('greets:')) statusLine.textContent = 'That was the show: press any key to end it.'
    }
    shown.effect = effect
    shown.frame = effect === null ? 0 : frame
    shown.tick = tick
    shown.presents += 1
    if (recorded && tick >= 0) recorded.push([tick, pictureHash(rgba)])
    if (wanted.length) answerWanted()
  },
  finished(status) {
    shown.status = status
    statusLine.textContent =
      `The show has ended (exit status ${status}). Watch it again, or change the scaling and then watch again.`
    againButton.hidden = false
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

const names = ['vortan_9.mod', 'sh.pcx']
const filesFetched = Promise.all(names.map(fetchFile))

async function start() {
  const files = await filesFetched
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

function run() {
  start().catch((error) => {
    statusLine.textContent = `The show cannot start: ${error}`
  })
}

// A new machine from the start, without loading the page again.
againButton.addEventListener('click', () => {
  againButton.hidden = true
  music.stop()
  keys.length = 0
  Object.assign(shown, { mode: null, text: '', effect: null, frame: 0, tick: 0, presents: 0, status: null })
  if (recorded) recorded.length = 0
  run()
})

run()
