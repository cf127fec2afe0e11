// The page around the show: it fetches the show's two files into the
// machine's folder, shows each retrace's picture on the canvas, scaled as the
// control says, passes keys to the machine's keyboard and plays the music.
// platform/host/browser/ calls the `page` object below. Query:
// ?BLASTER=...&ULTRASND=...&DAC=... set what automatic detection sees (with
// none of them the machine announces its Sound Blaster 16); ?no-card-filter
// leaves out the cards' output stages; ?scale=sharp,
// integer or nearest; for tests, ?fast runs the clock unpaced, ?record keeps
// a hash of every retrace's picture and ?hold waits for tessarineTest.start()
// before the show starts. #device=NAME and #from=PART say how to start
// (start_link.js).
import createTessarine from './tessarine.js'
import { Music } from './music.js'
import { layOut } from './layout.js'
import { installKeys, screenOf } from './keys.js'
import { installTouch } from './touch.js'
import { setUpControls, setUpCrt } from './controls.js'
import { PartTracker, StartDriver, readStartLink } from './start_link.js'
import { showInterface } from './show_fallback.js'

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

// What the link says (start_link.js); the scaling modes are the native program's (layout.js).
const startLink = readStartLink(location.search, location.hash)
if (startLink.scale) scaleControl.value = startLink.scale
let crt = null

function layout() {
  layOut({
    stage: document.getElementById('stage'), canvas, picture, mode: scaleControl.value,
    extra: crt?.on() ? [crt.view] : [],
  })
  paint()
}

function paint() {
  screen2d.imageSmoothingEnabled = false
  screen2d.drawImage(picture, 0, 0, canvas.width, canvas.height)
  if (crt?.on()) {
    const { data } = canvas2d.getImageData(0, 0, picture.width, picture.height)
    crt.draw(data, picture.width, picture.height)
  }
}

new ResizeObserver(layout).observe(document.getElementById('stage'))
scaleControl.addEventListener('change', () => {
  layout()
  canvas.focus()
})

const keys = []
let keyArrived = null
let chosenDevice = null
let menuSelected = 0
function push(name) {
  // The device the menu takes, for the share link: as the player's menu counts (its last entry leaves).
  if (screenOf(shown) === 'menu') {
    if (name === 'Up' || name === 'Down') menuSelected = (menuSelected + (name === 'Up' ? 8 : 1)) % 9
    if (name === 'Enter' || /^[1-9]$/.test(name)) {
      if (name !== 'Enter') menuSelected = Number(name) - 1
      chosenDevice = menuSelected < 8 ? String(menuSelected + 1) : null
    }
  }
  keys.push(name)
  if (keyArrived) keyArrived()
}
const gesture = () => music.resume()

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
      if (text.includes('greets:')) statusLine.textContent = 'That was the show: press any key, or tap it, to end it.'
    }
    shown.effect = effect
    shown.frame = effect === null ? 0 : frame
    shown.tick = tick
    shown.presents += 1
    if (recorded && tick >= 0) recorded.push([tick, pictureHash(rgba)])
    viewer.presented(tick)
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

// The viewer around the show: its keys, taps, controls and the link's start.
const show = showInterface(page)
let parts = new PartTracker()
const controls = setUpControls({
  show, picture, shown, part: () => parts.part, device: () => chosenDevice, push, gesture,
})
installKeys({ canvas, shown, push, act: (action) => controls.act[action](), gesture })
installTouch({ canvas, picture, shown, push, gesture })
const driverFor = (start) => new StartDriver(start, {
  show, push, say: controls.say, mute: controls.setMuted,
  hide: (on) => (canvas.style.opacity = on ? '0' : ''),
})
let driver = driverFor(startLink)
if (startLink.notes.length) controls.say(`Ignored: ${startLink.notes.join('; ')}.`)
const viewer = {
  presented(tick) {
    const screen = screenOf(shown)
    driver.presented(screen, parts.follow(shown.mode, shown.effect), tick)
    controls.presented()
  },
}
setUpCrt(layout).then((view) => (crt = view))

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
  statusLine.textContent = 'Keys go to the show while it has the focus; a key, click or tap starts the sound.'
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
  chosenDevice = null
  menuSelected = 0
  parts = new PartTracker()
  driver = driverFor({ ...startLink, from: null })
  run()
})

run()
