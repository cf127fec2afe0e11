// The page around the show: it fetches the show's two files into the
// machine's folder, shows each retrace's picture on the canvas, scaled as the
// control says, passes keys to the machine's keyboard and plays the music.
// platform/host/browser/ calls the `page` object below. Query:
// ?BLASTER=...&ULTRASND=...&DAC=... set what automatic detection sees (with
// none of them the machine announces its Sound Blaster 16); ?no-card-filter
// leaves out the cards' output stages; ?scale=sharp, integer or nearest;
// ?no-webgl2 draws with the 2D canvas where WebGL2 would draw; for tests,
// ?fast runs the clock unpaced, and in the tests' build ?record keeps a hash
// of every retrace's picture and a log of what each animation frame showed
// against the music, ?log keeps the log alone, and ?hold waits for
// tessarineTest.start() before the show starts. #device=NAME and #from=PART
// say how to start (start_link.js).
//
// The show's clock is the music's: while it plays, the show's time is where
// the music is heard (music.position()), else the page's own clock. The
// machine's waits return to the page (page.waitUntil), which resumes them
// from its animation frame once their time has come; the machine then runs
// every retrace that is due and the frame shows the latest picture: a late
// page drops pictures, never time. Until the music can be heard, the show
// holds at the moment it started it, showing the screen as it was then.
import createTessarine from './tessarine.js'
import { FetchError, Music, framesBefore, framesMilliseconds, tickMilliseconds } from './music.js'
import { layOut } from './layout.js'
import { createScreen, pictureRgba } from './screen.js'
import { installKeys, screenOf } from './keys.js'
import { forScreen, installTouch } from './touch.js'
import { installPhone } from './phone.js'
import { setUpControls, setUpCrt } from './controls.js'
import { PartTracker, StartDriver, readStartLink, setUpPartLinks } from './start_link.js'
import { setUpReadout } from './readout.js'
import { kTestBuild } from './build_kind.js'
import { deviceDigit, deviceName, readChoices, rememberChoice } from './choices.js'

const params = new URLSearchParams(location.search)
const canvas = document.getElementById('screen')
// The show's canvas draws each new picture from its colour indices (screen.js).
const screen = createScreen(canvas, { webgl2: !params.has('no-webgl2'), onRestored: () => paint() })
// The picture at its own size (320x200 or 720x400), for the screenshot and the
// taps: its size follows the pictures, its pixels are filled when those need
// them (each text screen, and a screenshot).
const picture = document.createElement('canvas')
const canvas2d = picture.getContext('2d')
let pictureSerial = 0  // the picture in it
function fillPicture() {
  if (!latest || pictureSerial === latest.serial) return
  pictureSerial = latest.serial
  canvas2d.putImageData(new ImageData(latest.rgba(), latest.width, latest.height), 0, 0)
}
const pictureToBlob = picture.toBlob.bind(picture)
picture.toBlob = (...args) => {
  fillPicture()
  pictureToBlob(...args)
}
const statusLine = document.getElementById('status')
const scaleControl = document.getElementById('scale')
const againButton = document.getElementById('again')
const music = new Music({ cardFilter: !params.has('no-card-filter'), onWait: (reason) => musicWaits(reason) })

// What the link says (start_link.js); the scaling modes are the native program's (layout.js).
// The viewer's stored choices (choices.js) stand where the link says nothing.
const startLink = readStartLink(location.search, location.hash)
const stored = readChoices()
if (startLink.scale) scaleControl.value = startLink.scale
else if (stored.choices.scale) scaleControl.value = stored.choices.scale
if (startLink.device === null && stored.choices.device) startLink.device = deviceDigit(stored.choices.device)
let crt = null

function layout() {
  layOut({
    stage: document.getElementById('stage'), canvas, picture, mode: scaleControl.value,
    extra: crt?.on() ? [crt.view] : [],
  })
  paint()
}

function paint() {
  if (!latest) return
  drawnSerial = latest.serial
  screen.draw(latest)
  if (crt?.on()) crt.draw(latest.rgba(), latest.width, latest.height)
}

new ResizeObserver(layout).observe(document.getElementById('stage'))
scaleControl.addEventListener('change', () => {
  rememberChoice('scale', scaleControl.value)
  layout()
  canvas.focus()
})

const keys = []
let keyArrived = null
let chosenDevice = null
let menuSelected = 0
// Whether the viewer typed on the screen shown (then a link's key for it is not typed).
let typedHere = false
// A key for the machine: the viewer's, or with `fromLink` the start link's.
function push(name, fromLink = false) {
  if (!fromLink) typedHere = true
  // The device the menu takes, for the share link: as the player's menu counts (its last entry leaves).
  if (screenOf(shown) === 'menu') {
    if (name === 'Up' || name === 'Down') menuSelected = (menuSelected + (name === 'Up' ? 8 : 1)) % 9
    if (name === 'Enter' || /^[1-9]$/.test(name)) {
      if (name !== 'Enter') menuSelected = Number(name) - 1
      chosenDevice = menuSelected < 8 ? String(menuSelected + 1) : null
      if (!fromLink && chosenDevice !== null) rememberChoice('device', deviceName(chosenDevice))
      partLinks.update(chosenDevice)
    }
  }
  keys.push(name)
  if (keyArrived) keyArrived()
}
const gesture = () => music.resume()

// The show's controls, for the page's buttons and keys:
//   pause(), resume(), paused      the show and its music stop and go on in step
//   setMuted(bool), muted          the sound off or on (the output, not the card)
//   setVolume(0..1), volume        the output's volume (the card's stays the show's)
//   restart()                      the show anew from its start, without a reload
//   ended                          the show has ended (then restart() watches it again)
//   skip(bool)                     the show runs as fast as it goes, unheard, until
//                                  skip(false); then on at its pace from where it is,
//                                  with its music from there (skip(false) is true then)
// Each fires a 'tessarineshow' event on window when what it reports changes.
window.tessarineShow = {
  pause: () => hold(true),
  resume: () => hold(false),
  get paused() { return clock.held },
  isPaused: () => clock.held,
  setMuted(muted) {
    music.setMuted(Boolean(muted))
    changed()
  },
  get muted() { return music.muted },
  setVolume(volume) {
    music.setOutputVolume(Number(volume))
    changed()
  },
  get volume() { return music.outputVolume },
  restart: () => restart(),
  get ended() { return shown.status !== null },
  skip: (on) => skipThrough(Boolean(on)),
}
// While skipping, each of the machine's waits ends at once: its time becomes the show's.
let skipping = false
// The music the machine started, { bytes, device, volume, at, run }, while
// it is the show's: skipped through, it is not heard, and where the
// skipping ends it starts again at that moment's sample, the module
// rendered from its start unheard and as fast as it goes (the samples of a
// show that played it all along).
let musicOfShow = null

function skipThrough(on) {
  if (on === skipping) return false
  skipping = on
  if (on) {
    if (clock.musicAt !== null) clock.own(clock.now())
    music.stop()
    return false
  }
  // On at its pace from the retrace last shown, the music with it.
  const at = tickMilliseconds(Math.max(0, shown.tick))
  clock.own(at)
  return musicOfShow !== null && playMusic(at)
}

// The show's music from machine time `now` on, and the show following it.
function playMusic(now) {
  const { bytes, device, volume, at, run } = musicOfShow
  const skip = framesBefore(now - at)
  const from = at + framesMilliseconds(skip)
  clock.follow(from)
  music.start(bytes, device, volume, skip).catch((error) => {
    if (run !== runs || clock.musicAt !== from) return
    clock.own(from)
    setStatus(`The music cannot play (${error.message}); the show goes on without it.`)
  })
  return true
}

function changed() {
  window.dispatchEvent(new Event('tessarineshow'))
}

// The show's time in machine milliseconds: from the music's start, where
// the music is heard (held at its start until its first sample is);
// otherwise the page's own clock.
const clock = {
  base: 0,
  since: performance.now(),
  held: false,
  musicAt: null,  // the machine time the music started at, while the show follows it
  now() {
    if (this.musicAt !== null) return this.musicAt + (music.position() ?? 0)
    return this.held ? this.base : this.base + performance.now() - this.since
  },
  // The page's own clock from machine time `at`.
  own(at) {
    this.musicAt = null
    this.base = at
    this.since = performance.now()
  },
  // The music's from machine time `at`: the show stands there until the
  // music is heard, from now on, even within an animation frame whose time
  // was taken before (and may lie a retrace or more past `at`).
  follow(at) {
    this.musicAt = at
    inFrame = false
  },
  hold(held) {
    if (held === this.held) return
    if (this.musicAt === null) {
      if (held) this.base = this.now()
      else this.since = performance.now()
    }
    this.held = held
  },
}

// Turns of an unpaced run (?fast) that wait while the show is paused.
const heldTurns = []
function hold(held) {
  clock.hold(held)
  music.hold(held)
  if (!held) heldTurns.splice(0).forEach((go) => go())
  changed()
}

// What tests read: the last picture's state, and pictures at chosen moments.
const shown = { mode: null, text: '', effect: null, frame: 0, tick: 0, presents: 0, status: null, held: false }
const wanted = []  // {matches(shown), resolve}

// FNV-1a over the picture's 32-bit words (tests/show.test.js hashes the same way).
function pictureHash(rgba) {
  const words = new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length / 4)
  let hash = 0x811c9dc5
  for (let i = 0; i < words.length; ++i) hash = Math.imul(hash ^ words[i], 0x01000193) >>> 0
  return hash
}
const recorded = kTestBuild && params.has('record') ? [] : null  // [tick, hash] per retrace
let hashed = { serial: 0, hash: 0 }
// Per animation frame that showed a new picture: its retrace, and where the
// music was heard when the frame began.
const painted = kTestBuild && (params.has('record') || params.has('log')) ? [] : null
// When the machine stopped the music: how much later it was heard than its
// stop's time, and how long after the stop the end screen was painted (ms).
let musicStopped = null  // {lag, at, endScreen}

// The latest picture the machine presented, read from its memory when drawn:
// {width, height, serial, indices(), colours(), rgba()}.
let latest = null
let fresh = false  // latest is not the picture on the canvas
let drawnSerial = 0  // the picture on the canvas

// The picture's RGBA, made from its indices once for each picture that needs it.
let rgbaBuffer = new Uint8ClampedArray(0)
let rgbaSerial = 0
function rgbaOf(p) {
  if (rgbaSerial !== p.serial || rgbaBuffer.length !== p.width * p.height * 4) {
    if (rgbaBuffer.length !== p.width * p.height * 4) rgbaBuffer = new Uint8ClampedArray(p.width * p.height * 4)
    pictureRgba(p.indices(), p.colours(), rgbaBuffer)
    rgbaSerial = p.serial
  }
  return rgbaBuffer
}

function base64(bytes) {
  let binary = ''
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return btoa(binary)
}

function latestPicture() {
  return { width: latest.width, height: latest.height, rgba: base64(latest.rgba()) }
}

function answerWanted() {
  for (let i = wanted.length - 1; i >= 0; --i) {
    if (wanted[i].matches(shown)) {
      wanted[i].act?.()
      wanted[i].resolve({ ...shown, picture: latestPicture() })
      wanted.splice(i, 1)
    }
  }
}

// `act`, if given, runs at that retrace itself, before the unpaced show
// can run on (a promise's answer comes only after the machine yields).
function when(matches, act) {
  if (matches(shown)) {
    act?.()
    return Promise.resolve({ ...shown, picture: latestPicture() })
  }
  return new Promise((resolve) => wanted.push({ matches, resolve, act }))
}

// Only the latest picture reaches the canvas, once per animation frame and
// only when it is new.
function paintLatest() {
  if (!fresh) return
  fresh = false
  const { width, height } = latest
  if (picture.width !== width || picture.height !== height) {
    picture.width = width
    picture.height = height
    pictureSerial = 0
    layout()
  } else {
    paint()
  }
  // The taps read the text screens from the picture at its own size.
  if (shown.mode === 'text') fillPicture()
  if (painted && clock.musicAt !== null) {
    painted.push({ tick: shown.tick, effect: shown.effect, frame: shown.frame, text: shown.mode === 'text',
      heard: inFrame ? heardAtFrame : music.position(), musicAt: clock.musicAt, latency: music.latency() * 1000,
      held: shown.held, intro: shown.mode === 'text' && shown.text.includes('Music by') })
  }
  if (musicStopped && musicStopped.endScreen === null && screenOf(shown) === 'end') {
    musicStopped.endScreen = performance.now() - musicStopped.at
  }
  // The player is fetched once the first picture is up: nothing before it waits for it.
  if (!prefetched) {
    prefetched = true
    if (!music.missing) music.prepare().catch(() => {})  // a failure is reported when the music is wanted
    window.dispatchEvent(new Event('tessarineshown'))  // offline.js may start its copying
  }
}
let prefetched = false

// The machine's wait for show time `until`, resumed from an animation frame.
let waiting = null  // {until, resolve}
// Within a frame's own work (the machine's run and the paint) the show's
// time is the frame's: the retraces run are those due when it began, unless
// the music starts meanwhile (clock.follow), when the show's time is the
// music's at once.
let inFrame = false
let frameNow = 0
let heardAtFrame = null  // for the log
const frameEnds = new MessageChannel()
frameEnds.port1.onmessage = () => (inFrame = false)
function showTime() {
  return inFrame ? frameNow : clock.now()
}
function frame() {
  requestAnimationFrame(frame)
  frameNow = clock.now()
  heardAtFrame = painted ? music.position() : null
  inFrame = true
  frameEnds.port2.postMessage(0)
  if (waiting && frameNow >= waiting.until) {
    const { resolve } = waiting
    waiting = null
    resolve()  // the machine runs what is due, then paints when it waits again
  } else {
    paintLatest()
  }
}
requestAnimationFrame(frame)

// A turn of the page's event loop that no timer delays.
const turns = new MessageChannel()
const turnsWaiting = []
turns.port1.onmessage = () => turnsWaiting.shift()?.()

// The tests' interface, in the tests' build only (scripts/build-web --test).
const testInterface = {
  state: () => ({ ...shown, music: music.state() }),
  // The picture as the retrace that shows this effect frame left it.
  frameAt: (effect, frame) => when((s) => s.effect === effect && s.frame === frame),
  // The same, the show paused at that very retrace.
  pauseAt: (effect, frame) => when((s) => s.effect === effect && s.frame === frame, () => hold(true)),
  // The picture when the text screen first holds this text.
  textShown: (text) => when((s) => s.mode === 'text' && s.text.includes(text)),
  // The picture at the first graphics retrace.
  graphicsShown: () => when((s) => s.mode === 'graphics'),
  ended: () => when((s) => s.status !== null),
  recorded: () => recorded,
  painted: () => painted,
  musicStopped: () => musicStopped && { lag: musicStopped.lag, endScreen: musicStopped.endScreen },
  // What the canvas shows, drawn again (its RGBA, top row first, and what
  // drew it), with the picture and its state.
  canvasPixels: () => {
    paint()
    return {
      ...shown, picture: latestPicture(),
      canvas: { width: canvas.width, height: canvas.height, rgba: base64(screen.read()), drawer: screen.kind },
    }
  },
  clock: () => ({ now: clock.now(), musicAt: clock.musicAt, heard: music.position(), latency: music.latency() * 1000 }),
  // `seconds` of the show's module through a device from its start (or from
  // output frame `skip`), as the page plays it (16-bit stereo, as an ordinary array).
  renderSound: async (device, volume, seconds, skip = 0) =>
    Array.from(await music.render(await fetchFile('vortan_9.mod'), device, volume, seconds, skip)),
  start: () => release(),
  // What the viewer sees: the status line, the canvas's pixels and its size on the page.
  view: () => ({
    status: statusLine.textContent, again: !againButton.hidden, pixels: [canvas.width, canvas.height],
    size: [parseFloat(canvas.style.width), parseFloat(canvas.style.height)], ratio: window.devicePixelRatio || 1,
    smooth: !canvas.classList.contains('pixels'), retry: Boolean(retryButton.parentNode), drawer: screen.kind,
  }),
}
if (kTestBuild) window.tessarineTest = testInterface
let release = () => {}
// Only the tests' build has the start() that ends the hold.
const held = kTestBuild && params.has('hold') ? new Promise((resolve) => (release = resolve)) : null

const kReady = forScreen('Keys go to the show while it has the focus; a key, click or tap starts the sound.',
  'Tap an entry of the menu to choose it; the first tap starts the sound.')
let statusBefore = kReady

// The machine's page for one run; a run that was left behind (restart) gets
// no more answers and waits for ever.
let runs = 0
function makePage() {
  const run = ++runs
  const current = () => run === runs
  return {
    paced: !params.has('fast'),
    now: showTime,
    waitUntil: (milliseconds) =>
      new Promise((resolve) => {
        if (!current()) return
        if (skipping) {
          clock.own(milliseconds)
          turnsWaiting.push(resolve)
          turns.port2.postMessage(0)
          return
        }
        waiting = { until: milliseconds, resolve }
        paintLatest()
      }),
    yield: () =>
      new Promise((resolve) => {
        if (!current()) return
        const go = () => {
          turnsWaiting.push(resolve)
          turns.port2.postMessage(0)
        }
        if (clock.held) heldTurns.push(go)
        else go()
      }),
    nextKey: () => (current() ? keys.shift() : undefined),
    waitForKey: () =>
      new Promise((resolve) => {
        if (!current()) return
        if (keys.length) return resolve()
        keyArrived = () => {
          keyArrived = null
          resolve()
        }
      }),
    // A retrace's picture, or with `held` the screen shown until the music is heard.
    present(image, tick, text, effect, frame, held, rows) {
      if (!current()) return
      latest = { ...image, rgba: () => rgbaOf(image) }
      fresh = image.serial !== drawnSerial
      shown.mode = image.width === 320 ? 'graphics' : 'text'
      shown.held = held
      if (text !== null) {
        shown.text = text
        if (text.includes('greets:')) {
          setStatus(forScreen('That was the show: press any key, or tap it, to end it.', 'That was the show: tap it to end it.'))
        }
      }
      shown.effect = effect
      shown.frame = effect === null ? 0 : frame
      shown.tick = tick
      shown.presents += 1
      if (!skipping && (text !== null || shown.mode === 'graphics')) readout.screen(shown, rows)
      if (recorded && tick >= 0 && !held) {
        if (hashed.serial !== image.serial) hashed = { serial: image.serial, hash: pictureHash(latest.rgba()) }
        recorded.push([tick, hashed.hash])
      }
      viewer.presented(tick)
      if (wanted.length) answerWanted()
    },
    finished(status) {
      if (!current()) return
      shown.status = status
      setStatus(`The show has ended (exit status ${status}). Watch it again, or change the scaling and then watch again.`)
      againButton.hidden = false
      if (wanted.length) answerWanted()
      changed()
    },
    // The music starts at machine time `at`: from then on the show follows it
    // (skipped through, from where the skipping ends).
    startMusic(bytes, device, volume, at) {
      if (!current() || music.missing) return
      musicOfShow = { bytes, device, volume, at, run }
      if (!skipping) playMusic(at)
    },
    stopMusic(milliseconds) {
      if (!current()) return
      musicOfShow = null
      if (clock.musicAt !== null) {
        const heard = clock.now()
        musicStopped = { lag: heard - milliseconds, at: performance.now(), endScreen: null }
        clock.own(heard)  // before the music, and its position, go
      }
      music.stop()
    },
    // The card's volume, kept for music that starts later (skipped through).
    music: {
      volume(volume) {
        if (!current()) return
        if (musicOfShow) musicOfShow.volume = volume
        music.volume(volume)
      },
    },
  }
}

function setStatus(text) {
  statusLine.textContent = text
  statusBefore = text
}

// The loading screen waits for the music: what for, and what the viewer can do.
const retryButton = document.createElement('button')
retryButton.type = 'button'
retryButton.textContent = 'Retry'
retryButton.addEventListener('click', () => music.retry())
const silentButton = document.createElement('button')
silentButton.type = 'button'
silentButton.textContent = 'Go on without music'
silentButton.addEventListener('click', () => {
  const at = clock.musicAt
  musicOfShow = null
  music.stop()
  if (at !== null) clock.own(at)
})

function musicWaits(reason) {
  retryButton.remove()
  silentButton.remove()
  if (reason instanceof FetchError) {
    statusLine.textContent = `The music is still loading: ${reason.message}.`
    statusLine.after(retryButton, silentButton)
  } else if (reason === 'loading') {
    statusLine.textContent = 'Loading the music player ...'
  } else if (reason === 'gesture') {
    statusLine.textContent = forScreen('The music is ready: press a key or click to start it.',
      'The music is ready: tap the show to start it.')
  } else {
    statusLine.textContent = statusBefore
  }
}

// The viewer around the show: its keys, taps, controls and the link's start.
const show = window.tessarineShow
let parts = new PartTracker()
const controls = setUpControls({
  show, picture, fillPicture, shown, part: () => parts.part, device: () => chosenDevice, push, gesture,
  choices: stored.choices,
  screenPixels: () => ({ width: canvas.width, height: canvas.height, rgba: screen.read() }),
})
installKeys({
  canvas, viewer: document.getElementById('viewer'), shown, push, act: (action) => controls.act[action](), gesture,
})
installTouch({ canvas, picture, shown, push, gesture })
installPhone({ show, togglePause: () => controls.act.pause(), say: controls.say })
// The text screens and the parts, read out (readout.js): its buttons do what a tap does.
const readout = setUpReadout({
  region: document.getElementById('readout'), live: document.getElementById('readout-live'),
  push: (name) => {
    gesture()
    push(name)
  },
})
const crtCanvas = document.getElementById('crt-view')
// As natively, a key the viewer types on the menu meanwhile is the answer
// instead of the link's, which then is typed nowhere: the link's keys are the
// device's digit for the menu and Enter for its further menu.
const linkPush = (key) => {
  if (!typedHere && screenOf(shown) === (key === 'Enter' ? 'settings' : 'menu')) push(key, true)
}
const driverFor = (start) => new StartDriver(start, {
  show, push: linkPush, say: controls.say,
  hide: (on) => {
    for (const view of [canvas, crtCanvas]) view.style.opacity = on ? '0' : ''
  },
})
let driver = driverFor(startLink)
const ignored = [...startLink.notes, ...stored.notes]
if (ignored.length) controls.say(`Ignored: ${ignored.join('; ')}.`)
// A link to a part followed on the page (the list's, or a new hash): the show anew from there.
function followHash() {
  const start = readStartLink('', location.hash)
  if (start.notes.length) controls.say(`Ignored: ${start.notes.join('; ')}.`)
  restart(start)
}
// The list of the show's parts: each a link that starts there, with the device chosen.
const partLinks = setUpPartLinks(document.getElementById('parts'), followHash)
window.addEventListener('hashchange', followHash)
let screenBefore = null
const viewer = {
  presented(tick) {
    const screen = screenOf(shown)
    if (screen !== screenBefore) typedHere = false
    screenBefore = screen
    const part = parts.follow(shown.mode, shown.effect)
    driver.presented(screen, part, tick)
    if (!driver.skipping) readout.part(part)
    controls.presented()
  },
}
// The CRT view: its box at once, usable once its module and shader are loaded;
// then the CRT look as the viewer left it, where the browser can draw it.
setUpCrt(layout).then((view) => {
  crt = view
  const box = document.getElementById('crt')
  box.addEventListener('change', (event) => event.isTrusted && rememberChoice('crt', box.checked))
  if (view && stored.choices.crt !== undefined && !box.disabled && box.checked !== stored.choices.crt) {
    box.checked = stored.choices.crt
    box.dispatchEvent(new Event('change'))
  }
})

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
  if (typeof WebAssembly !== 'object') {
    statusLine.textContent = 'This browser has no WebAssembly: the show cannot run in it.'
    return
  }
  const files = await filesFetched
  setStatus(music.missing ? `This browser has no ${music.missing}: the show runs without its music.` : kReady)
  await held
  clock.own(0)
  await createTessarine({
    page: makePage(),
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

// A new machine from the start, without loading the page again; `start` as
// readStartLink gives it (by default the show from its start, on the device
// the link named).
function restart(start = { ...startLink, from: null }) {
  againButton.hidden = true
  ++runs  // the run before gets no more answers
  music.stop()
  waiting = null
  latest = null
  fresh = false
  drawnSerial = 0
  keys.length = 0
  Object.assign(shown, { mode: null, text: '', effect: null, frame: 0, tick: 0, presents: 0, status: null, held: false })
  if (recorded) recorded.length = 0
  if (painted) painted.length = 0
  musicStopped = null
  if (clock.held) hold(false)
  chosenDevice = null
  menuSelected = 0
  parts = new PartTracker()
  readout.reset()
  skipping = false
  musicOfShow = null
  driver.hide(false)
  driver = driverFor(start)
  partLinks.update(null)
  run()
  changed()
}
againButton.addEventListener('click', () => restart())

run()
