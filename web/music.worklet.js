// The module player's sound in the page's audio worklet: libopenmpt (the
// build that chiptune3 ships) mixes the module at the device's rate, and the
// device chain of the native program (tessarine_sound.wasm, built from
// platform/machine/sound/) holds, filters and ramps it to the output rate,
// so that the page sounds as the native program does.
import libopenmptPromise from './libopenmpt.worklet.js'

const kRenderInterpolationFilterLength = 3
const kBlockFrames = 256
// The frames skipped at a time (at least once in each render quantum, in
// which the output is silent), and the work given to skipping in one render
// quantum (less than its 2.9 ms, so that the output thread is never held up).
const kSkipFrames = 4096
const kSkipMilliseconds = 2

const openmpt = libopenmptPromise()

// An ASCII text in libopenmpt's memory (the worklet scope has no TextEncoder).
function cString(lib, text) {
  const at = lib._malloc(text.length + 1)
  for (let i = 0; i < text.length; ++i) lib.HEAPU8[at + i] = text.charCodeAt(i)
  lib.HEAPU8[at + text.length] = 0
  return at
}

class DeviceSound extends AudioWorkletProcessor {
  // options.processorOptions: {chain: WebAssembly.Module, module: ArrayBuffer,
  // device (as platform::sound::Device counts), volume 0..63, cardFilter,
  // skip: the output frames to pass over unheard before the first sample, a
  // few in each render quantum, in silence; the 'started' message says the
  // context's frame of that first sample}
  constructor(options) {
    super()
    this.settings = options.processorOptions
    this.volume = this.settings.volume
    this.ready = false
    this.ending = false
    this.started = false
    this.released = false
    this.port.onmessage = (message) => this.handle(message.data)
    this.setUp().catch((error) => this.port.postMessage({ cmd: 'error', text: String(error) }))
  }

  async setUp() {
    const lib = await openmpt
    // The chain needs nothing from outside but what its C library may ask
    // for: news of a grown memory (the views below are made afresh anyway)
    // and an exit, which never comes.
    const imports = {}
    for (const { module, name } of WebAssembly.Module.imports(this.settings.chain)) {
      imports[module] ??= {}
      imports[module][name] = () => {
        if (name === 'proc_exit') throw new Error('tessarine_sound: exit')
      }
    }
    const instance = await WebAssembly.instantiate(this.settings.chain, imports)
    const c = instance.exports
    c._initialize?.()
    this.c = c
    this.chain = c.ChainCreate(this.settings.device, sampleRate, this.settings.cardFilter ? 1 : 0)
    this.rate = c.ChainRate(this.chain)
    this.channels = c.ChainChannels(this.chain)

    const bytes = new Uint8Array(this.settings.module)
    const file = lib._malloc(bytes.length)
    lib.HEAPU8.set(bytes, file)
    this.mod = lib._openmpt_module_create_from_memory(file, bytes.length, 0, 0, 0)
    lib._free(file)
    if (!this.mod) throw new Error('the module cannot be read')
    lib._openmpt_module_set_repeat_count(this.mod, -1)
    lib._openmpt_module_set_render_param(this.mod, kRenderInterpolationFilterLength, c.ChainInterpolation(this.chain))
    // The devices are PC cards, not the Amiga's sound chip.
    const key = cString(lib, 'render.resampler.emulate_amiga')
    lib._openmpt_module_ctl_set_boolean(this.mod, key, 0)
    lib._free(key)
    this.mixed = lib._malloc(4 * 2 * kBlockFrames)
    this.lib = lib
    this.toSkip = this.settings.skip ?? 0
    this.ready = true
    if (this.released) {  // let go while it was being set up
      this.released = false
      this.release()
      return
    }
    this.port.postMessage({ cmd: 'ready' })
  }

  handle(data) {
    if (data.cmd === 'volume') this.volume = data.volume
    if (data.cmd === 'release') this.release()
    if (data.cmd === 'end') {
      this.ending = true
      this.toSkip = 0
      if (this.ready) this.c.ChainEnd(this.chain)
      else this.port.postMessage({ cmd: 'ended' })
    }
  }

  // The node is let go: its module and chain are freed and it plays no more.
  release() {
    if (this.released) return
    this.released = true
    if (!this.ready) return
    this.lib._openmpt_module_destroy(this.mod)
    this.lib._free(this.mixed)
    this.c.ChainDestroy(this.chain)
  }

  // The module's first `frames` output frames, rendered as fast as they go
  // and never heard: the music then starts where a show that played it
  // from its start would be, to the sample.
  // Returns the frames left to skip after `most` of them.
  skip(frames, most) {
    const { c } = this
    let left = Math.min(frames, most)
    while (left > 0) {
      const now = Math.min(left, kSkipFrames)
      while (c.ChainReady(this.chain) < now) this.mixBlock()
      c.ChainTake(this.chain, now)
      left -= now
    }
    return frames - Math.min(frames, most)
  }

  // One block of the module at the device's rate into the chain.
  mixBlock() {
    const { lib, c } = this
    const done =
      this.channels === 1
        ? lib._openmpt_module_read_float_mono(this.mod, this.rate, kBlockFrames, this.mixed)
        : lib._openmpt_module_read_interleaved_float_stereo(this.mod, this.rate, kBlockFrames, this.mixed)
    const input = new Float32Array(c.memory.buffer, c.ChainInput(this.chain, kBlockFrames), kBlockFrames * this.channels)
    const mixed = lib.HEAPF32.subarray(this.mixed / 4, this.mixed / 4 + kBlockFrames * this.channels)
    input.fill(0)
    input.set(mixed.subarray(0, done * this.channels))
    c.ChainPush(this.chain, kBlockFrames, this.volume)
  }

  process(inputs, outputs) {
    const left = outputs[0][0]
    const right = outputs[0][1] ?? left
    if (this.released) return false
    if (!this.ready) return true
    const { c } = this
    const frames = left.length
    if (this.toSkip > 0) {
      const until = Date.now() + kSkipMilliseconds
      do this.toSkip = this.skip(this.toSkip, kSkipFrames)
      while (this.toSkip > 0 && Date.now() < until)
      left.fill(0)
      right.fill(0)
      return true
    }
    // The page's clock counts the music from the context frame of its first sample.
    if (!this.started) {
      this.started = true
      this.port.postMessage({ cmd: 'started', frame: currentFrame })
    }
    while (c.ChainReady(this.chain) < frames) this.mixBlock()
    const at = c.ChainTake(this.chain, frames)
    const samples = new Int16Array(c.memory.buffer, at, 2 * frames)
    for (let i = 0; i < frames; ++i) {
      left[i] = samples[2 * i] / 32768
      right[i] = samples[2 * i + 1] / 32768
    }
    if (this.ending && c.ChainEnded(this.chain)) {
      this.port.postMessage({ cmd: 'ended' })
      this.release()
      return false
    }
    return true
  }
}

registerProcessor('device-sound', DeviceSound)
