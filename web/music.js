// The module player's sound in the page: the worklet of music.worklet.js
// plays the module through the chosen device's chain, the same code as the
// native program's (tessarine_sound.wasm), at 44.1 kHz as natively.
//
// The player's files are fetched once (prepare(), while the menu is up) and
// the page keeps one audio context: worklet node -> output gain -> speakers.
// The gain is the viewer's volume and mute; the card's own volume (0..63,
// the show's) is the worklet's. position() is where the music is heard now,
// the clock the page runs the show by.
const kOutputRate = 44100
// The ramp to silence lasts 10 ms; the page waits a little longer before it
// lets the node go.
const kLongestEnding = 200

// The fewest frames the worklet skips in a render quantum (music.worklet.js's kSkipFrames).
const kSkipStep = 4096
// Frames of a render quantum.
const kQuantum = 128

// Machine time's units, as the machine counts them (a retrace is 1e6 units).
const kUnitsPerMillisecond = 70086

// The output frames of the music that lie before `milliseconds` of machine
// time from its start, as the native capture's timeline counts them: the
// frame of 44.1 kHz at which that moment's sound begins.
export function framesBefore(milliseconds) {
  const units = Math.round(milliseconds * kUnitsPerMillisecond)
  if (units <= 0) return 0
  const perSecond = 1000 * kUnitsPerMillisecond
  return Math.floor((units * kOutputRate + perSecond - 1) / perSecond)
}

// The machine milliseconds of `frames` output frames.
export const framesMilliseconds = (frames) => (frames * 1000) / kOutputRate

// The machine milliseconds of retrace `tick` (a retrace is 1e6 units).
export const tickMilliseconds = (tick) => (tick * 1e6) / kUnitsPerMillisecond

// The player's files, by what they are (a build that renames them changes them here).
// Each named by a literal beside this module, so that the page's build can
// give it its content-hashed name.
export const kPlayerFiles = {
  chain: new URL('tessarine_sound.wasm', import.meta.url).href,
  worklet: new URL('music.worklet.js', import.meta.url).href,
  openmpt: new URL('libopenmpt.worklet.js', import.meta.url).href,
}

// A file's name as the viewer knows it: without its folder or its build's hash.
function shownName(url) {
  return url.split('/').pop().replace(/\.[0-9a-f]{10}(\.[^.]+)$/, '$1')
}

// A file that could not be had: which, and why.
export class FetchError extends Error {
  constructor(file, reason) {
    super(`${shownName(file)} could not be loaded (${reason})`)
    this.file = shownName(file)
  }
}

async function fetchBytes(file) {
  let response
  try {
    response = await fetch(file)
  } catch {
    throw new FetchError(file, 'no answer from the server')
  }
  if (!response.ok) throw new FetchError(file, `HTTP ${response.status}`)
  try {
    return await response.arrayBuffer()
  } catch {
    throw new FetchError(file, 'the transfer broke off')
  }
}

// What this browser lacks for the music, or null.
export function missingForMusic() {
  if (typeof AudioContext === 'undefined') return 'Web Audio'
  if (typeof AudioWorkletNode === 'undefined' || !('audioWorklet' in AudioContext.prototype)) {
    return window.isSecureContext ? 'AudioWorklet' : 'AudioWorklet (it needs an https:// or localhost address)'
  }
  return null
}

// The fetched player: the compiled chain, and the worklet by its own URL
// (the page's policy allows no blob: code). Its import of libopenmpt and the
// worklet itself are fetched here first, while the menu is up, so that the
// browser has them (a hashed name is cached for good) when the worklet loads
// them, and so that a file the server cannot give is named, with why.
async function loadPlayer() {
  const [chain] = await Promise.all(
    [kPlayerFiles.chain, kPlayerFiles.worklet, kPlayerFiles.openmpt].map(fetchBytes))
  let compiled
  try {
    compiled = await WebAssembly.compile(chain)
  } catch (error) {
    throw new FetchError(kPlayerFiles.chain, String(error.message ?? error))
  }
  return { compiled, workletUrl: kPlayerFiles.worklet }
}

// Starts the device's sound in `context`: resolves to its worklet node once
// the worklet has the module and its chain.
// `skip` output frames of the module are rendered unheard first, at least
// kSkipStep of them in each render quantum (in which the node is silent).
async function deviceNode(context, player, bytes, device, volume, cardFilter, skip = 0) {
  await context.audioWorklet.addModule(player.workletUrl)
  const node = new AudioWorkletNode(context, 'device-sound', {
    numberOfInputs: 0,
    outputChannelCount: [2],
    processorOptions: { chain: player.compiled, module: bytes.buffer, device, volume, cardFilter, skip },
  })
  await new Promise((resolve, reject) => {
    node.port.onmessage = ({ data }) => {
      if (data.cmd === 'ready') resolve()
      if (data.cmd === 'error') reject(new Error(data.text))
    }
  })
  return node
}

export class Music {
  // cardFilter false: the devices without their cards' output stages.
  // onWait(reason): the music waits for `reason` ('loading', a FetchError,
  // 'gesture', or null when it no longer waits); the page says so.
  constructor({ cardFilter = true, onWait = () => {} } = {}) {
    this.cardFilter = cardFilter
    this.onWait = onWait
    this.playing = null
    this.player = null  // a promise of the fetched player
    this.playerReady = false
    this.context = null
    this.gain = null
    this.outputVolume = 1
    this.muted = false
    this.held = false  // paused by the viewer
    this.missing = missingForMusic()
  }

  // Fetches the player and opens the output; safe to repeat. A failed fetch
  // is tried again by the next call.
  prepare() {
    if (this.missing) return Promise.reject(new Error(this.missing))
    if (!this.context) {
      this.context = new AudioContext({ sampleRate: kOutputRate, latencyHint: 'interactive' })
      this.gain = new GainNode(this.context, { gain: this.gainValue() })
      this.gain.connect(this.context.destination)
      this.context.onstatechange = () => this.noticeState()
    }
    if (!this.player) {
      const player = loadPlayer()
      player.then(() => (this.playerReady = true), () => {
        if (this.player === player) this.player = null
      })
      this.player = player
    }
    return this.player
  }

  // bytes: the module file; device as platform::sound::Device counts; volume 0..63;
  // skip: the module's output frames (at 44.1 kHz) before the first one heard,
  // rendered unheard as fast as they go (a start part-way).
  // Resolves when the music plays (started), or rejects when it never will
  // (no AudioWorklet, the module cannot be played).
  start(bytes, device, volume, skip = 0) {
    this.stop()
    const playing = { device, volume, skip, node: null, startFrame: null, heard: 0, waiting: null }
    this.playing = playing
    playing.done = this.playWhenReady(playing, bytes)
    return playing.done
  }

  async playWhenReady(playing, bytes) {
    let player
    for (;;) {
      try {
        const prepared = this.prepare()
        if (!this.playerReady) {
          playing.waiting = 'loading'
          this.onWait('loading')
        }
        player = await prepared
        if (playing.waiting === 'loading') {
          playing.waiting = null
          this.onWait(null)
        }
        break
      } catch (error) {
        if (!(error instanceof FetchError)) throw error
        if (this.playing !== playing) return
        // Waits for the viewer's retry (or stop()).
        await new Promise((resolve) => {
          playing.waiting = error
          playing.retry = resolve
          this.onWait(error)
        })
        playing.waiting = null
        this.onWait(null)
        if (this.playing !== playing) return
      }
    }
    if (this.playing !== playing) return
    const node = await deviceNode(this.context, player, bytes, playing.device, playing.volume, this.cardFilter,
      playing.skip)
    if (this.playing !== playing) {
      node.port.postMessage({ cmd: 'release' })
      return
    }
    node.port.onmessage = ({ data }) => {
      if (data.cmd === 'started') playing.startFrame = data.frame
    }
    node.port.postMessage({ cmd: 'volume', volume: playing.volume })
    node.connect(this.gain)
    playing.node = node
    this.noticeState()
  }

  // After a failed fetch: tries again.
  retry() {
    this.playing?.retry?.()
  }

  volume(volume) {
    if (!this.playing) return
    this.playing.volume = volume
    this.playing.node?.port.postMessage({ cmd: 'volume', volume })
  }

  // Ramps the sound down, then lets the node go.
  stop() {
    const playing = this.playing
    if (!playing) return
    this.playing = null
    playing.retry?.()
    if (playing.waiting) this.onWait(null)
    const { node } = playing
    if (!node) return
    const release = () => {
      node.disconnect()
      node.port.postMessage({ cmd: 'release' })
    }
    if (this.context.state !== 'running') return void release()
    const timer = setTimeout(release, kLongestEnding)
    node.port.onmessage = ({ data }) => {
      if (data.cmd !== 'ended') return
      clearTimeout(timer)
      node.disconnect()
    }
    node.port.postMessage({ cmd: 'end' })
  }

  // Browsers start sound only after a gesture: a key, click or tap calls this.
  resume() {
    if (this.context && this.context.state === 'suspended' && !this.held) this.context.resume()
  }

  // The viewer's pause: the output stands still, and with it position().
  hold(held) {
    // The output stops a little after it is asked to: the music's position
    // stops at once.
    if (held && this.playing) this.playing.frozen = this.position()
    if (!held && this.playing) this.playing.frozen = undefined
    this.held = held
    if (!this.context) return
    if (held) this.context.suspend()
    else this.context.resume()
  }

  setOutputVolume(volume) {
    this.outputVolume = Math.min(1, Math.max(0, volume))
    if (this.gain) this.gain.gain.value = this.gainValue()
  }

  setMuted(muted) {
    this.muted = muted
    if (this.gain) this.gain.gain.value = this.gainValue()
  }

  gainValue() {
    return this.muted ? 0 : this.outputVolume
  }

  // A node that is ready in a context the browser keeps suspended waits for a gesture.
  noticeState() {
    const playing = this.playing
    if (!playing?.node || playing.waiting) return
    const blocked = this.context.state === 'suspended' && !this.held && playing.startFrame === null
    if (blocked !== Boolean(playing.blocked)) {
      playing.blocked = blocked
      this.onWait(blocked ? 'gesture' : null)
    }
  }

  // The context's time now at the speakers, in seconds: the output's own
  // timestamp carried on by the page's clock while it runs, else the
  // rendered time less the latency the context reports.
  heardTime() {
    const { context } = this
    const stamp = context.getOutputTimestamp?.()
    if (stamp && stamp.performanceTime > 0) {
      const running = context.state === 'running'
      const time = stamp.contextTime + (running ? (performance.now() - stamp.performanceTime) / 1000 : 0)
      return Math.min(time, context.currentTime)
    }
    return context.currentTime - this.latency()
  }

  // What the context reports as the output's latency, in seconds.
  latency() {
    return this.context?.outputLatency || this.context?.baseLatency || 0
  }

  // Milliseconds of the music heard so far, never less than before; null
  // until its first sample has reached the speakers.
  position() {
    const playing = this.playing
    if (playing?.frozen !== undefined) return playing.frozen
    if (!playing || playing.startFrame === null) return null
    const heard = (this.heardTime() - playing.startFrame / this.context.sampleRate) * 1000
    if (heard < 0) return null
    playing.heard = Math.max(playing.heard, heard)
    return playing.heard
  }

  // For tests: which device plays, at which output rate, from which of the module's frames.
  state() {
    if (!this.playing) return null
    const { device, node, skip } = this.playing
    return { device, rate: this.context.sampleRate, state: this.context.state, started: node !== null, skip }
  }

  // For tests: `seconds` of the module through the device from its output
  // frame `skip` (its start by default), rendered offline by the node that
  // plays it in the page, its silent quanta of skipping left out; 16-bit
  // interleaved stereo.
  async render(bytes, device, volume, seconds, skip = 0) {
    if (this.missing) throw new Error(this.missing)
    const player = await (this.player ?? loadPlayer())
    const frames = Math.round(seconds * kOutputRate)
    const skipping = Math.ceil(skip / kSkipStep) * kQuantum
    const context = new OfflineAudioContext(2, frames + skipping, kOutputRate)
    const node = await deviceNode(context, player, bytes, device, volume, this.cardFilter, skip)
    const started = new Promise((resolve) => {
      node.port.onmessage = ({ data }) => data.cmd === 'started' && resolve(data.frame)
    })
    node.connect(context.destination)
    const buffer = await context.startRendering()
    const first = await started
    const left = buffer.getChannelData(0).subarray(first, first + frames)
    const right = buffer.getChannelData(1).subarray(first, first + frames)
    const samples = new Int16Array(2 * frames)
    for (let i = 0; i < left.length; ++i) {
      samples[2 * i] = Math.round(left[i] * 32768)
      samples[2 * i + 1] = Math.round(right[i] * 32768)
    }
    return samples
  }
}
