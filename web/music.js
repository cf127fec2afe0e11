// The module player's sound in the page: the worklet of music.worklet.js
// plays the module through the chosen device's chain, the same code as the
// native program's (tessarine_sound.wasm), at 44.1 kHz as natively.
const kOutputRate = 44100
// The ramp to silence lasts 10 ms; the page waits a little longer before it
// closes the output.
const kLongestEnding = 200

let chainModule = null
async function chain() {
  chainModule ??= WebAssembly.compileStreaming(fetch('tessarine_sound.wasm'))
  return chainModule
}

// Starts the device's sound in `context`: resolves to its worklet node once
// the worklet has the module and its chain.
async function deviceNode(context, bytes, device, volume, cardFilter) {
  const [compiled] = await Promise.all([chain(), context.audioWorklet.addModule('music.worklet.js')])
  const node = new AudioWorkletNode(context, 'device-sound', {
    numberOfInputs: 0,
    outputChannelCount: [2],
    processorOptions: { chain: compiled, module: bytes.buffer, device, volume, cardFilter },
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
  constructor({ cardFilter = true } = {}) {
    this.cardFilter = cardFilter
    this.playing = null
  }

  // bytes: the module file; device as platform::sound::Device counts; volume 0..63.
  start(bytes, device, volume) {
    this.stop()
    const context = new AudioContext({ sampleRate: kOutputRate })
    const playing = { context, device, node: null, started: false }
    this.playing = playing
    deviceNode(context, bytes, device, volume, this.cardFilter)
      .then((node) => {
        if (this.playing !== playing) return
        node.connect(context.destination)
        playing.node = node
        playing.started = true
      })
      .catch((error) => console.error('tessarine: the module cannot be played:', error.message))
  }

  volume(volume) {
    this.playing?.node?.port.postMessage({ cmd: 'volume', volume })
  }

  // Ramps the sound down, then closes the output.
  stop() {
    const playing = this.playing
    if (!playing) return
    this.playing = null
    const close = () => playing.context.close()
    if (!playing.node || playing.context.state !== 'running') return void close()
    const timer = setTimeout(close, kLongestEnding)
    playing.node.port.onmessage = ({ data }) => {
      if (data.cmd !== 'ended') return
      clearTimeout(timer)
      close()
    }
    playing.node.port.postMessage({ cmd: 'end' })
  }

  // Browsers start sound only after a gesture: a key or click calls this.
  resume() {
    if (this.playing && this.playing.context.state === 'suspended') this.playing.context.resume()
  }

  // For tests: which device plays, at which output rate.
  state() {
    if (!this.playing) return null
    const { context, device, started } = this.playing
    return { device, rate: context.sampleRate, state: context.state, started }
  }

  // For tests: `seconds` of the module from its start through the device,
  // rendered offline as the page plays it; 16-bit interleaved stereo.
  async render(bytes, device, volume, seconds) {
    const context = new OfflineAudioContext(2, Math.round(seconds * kOutputRate), kOutputRate)
    const node = await deviceNode(context, bytes, device, volume, this.cardFilter)
    node.connect(context.destination)
    const buffer = await context.startRendering()
    const left = buffer.getChannelData(0)
    const right = buffer.getChannelData(1)
    const samples = new Int16Array(2 * left.length)
    for (let i = 0; i < left.length; ++i) {
      samples[2 * i] = Math.round(left[i] * 32768)
      samples[2 * i + 1] = Math.round(right[i] * 32768)
    }
    return samples
  }
}
