// The module player's sound in the page: libopenmpt in an AudioWorklet
// (chiptune3), heard through the chosen device's character as far as Web
// Audio gives it: its rate, mono or stereo, the master volume, the
// resolution of its samples and the PC speaker's band.
import { ChiptuneJsPlayer } from './chiptune3.js'

// The speaker cone passes about 300 Hz to 5 kHz.
const kSpeakerLow = 300
const kSpeakerHigh = 5000

// A staircase of 2^bits levels: nearest, halves upwards, clipped to the top level.
function levelsCurve(bits) {
  const steps = 2 ** (bits - 1)
  const points = 65536
  const curve = new Float32Array(points)
  for (let i = 0; i < points; ++i) {
    const x = (2 * i) / (points - 1) - 1
    curve[i] = Math.max(-steps, Math.min(steps - 1, Math.floor(x * steps + 0.5))) / steps
  }
  return curve
}

// The nodes after the volume, in the native order: band, then resolution.
function shapingNodes(context, shape) {
  const nodes = []
  if (shape.speakerBand) {
    // One pole high-pass, then a Butterworth low-pass.
    const a = Math.exp((-2 * Math.PI * kSpeakerLow) / context.sampleRate)
    nodes.push(new IIRFilterNode(context, { feedforward: [a, -a], feedback: [1, -a] }))
    nodes.push(new BiquadFilterNode(context, { type: 'lowpass', frequency: kSpeakerHigh, Q: Math.SQRT1_2 }))
  }
  if (shape.levelBits < 16) nodes.push(new WaveShaperNode(context, { curve: levelsCurve(shape.levelBits) }))
  return nodes
}

export class Music {
  constructor() {
    this.playing = null
  }

  // bytes: the module file; shape: {rate, channels, levelBits, interpolation, speakerBand}; volume 0..63.
  start(bytes, shape, volume) {
    this.stop()
    const context = new AudioContext({ sampleRate: shape.rate })
    const player = new ChiptuneJsPlayer({
      context,
      repeatCount: -1,
      stereoSeparation: shape.channels === 1 ? 0 : 100,
      interpolationFilter: shape.interpolation,
    })
    const playing = { context, player, started: false }
    this.playing = playing
    player.setVol(volume / 63)
    player.onInitialized(() => {
      if (this.playing !== playing) return
      let last = player.gain
      for (const node of shapingNodes(context, shape)) {
        last.connect(node)
        last = node
      }
      last.connect(context.destination)
      player.play(bytes.buffer)
      playing.started = true
    })
    player.onError((e) => console.error('tessarine: the module cannot be played:', e.type))
  }

  volume(volume) {
    if (this.playing) this.playing.player.setVol(volume / 63)
  }

  stop() {
    if (!this.playing) return
    this.playing.player.stop()
    this.playing.context.close()
    this.playing = null
  }

  // Browsers start sound only after a gesture: a key or click calls this.
  resume() {
    if (this.playing && this.playing.context.state === 'suspended') this.playing.context.resume()
  }

  // For tests: what plays, at which rate.
  state() {
    if (!this.playing) return null
    const { context, started } = this.playing
    return { rate: context.sampleRate, state: context.state, started }
  }
}
