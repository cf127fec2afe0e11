// Third-octave band levels of 16-bit stereo sound, for comparing the page's
// sound with the native program's.

// In place, radix 2: re and im are Float64Arrays of a power-of-two length.
function fft(re, im) {
  const n = re.length
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1
    for (; j & bit; bit >>= 1) j ^= bit
    j ^= bit
    if (i < j) {
      ;[re[i], re[j]] = [re[j], re[i]]
      ;[im[i], im[j]] = [im[j], im[i]]
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const angle = (-2 * Math.PI) / len
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < len / 2; ++k) {
        const wr = Math.cos(angle * k), wi = Math.sin(angle * k)
        const a = i + k, b = a + len / 2
        const vr = re[b] * wr - im[b] * wi, vi = re[b] * wi + im[b] * wr
        re[b] = re[a] - vr
        im[b] = im[a] - vi
        re[a] += vr
        im[a] += vi
      }
    }
  }
}

// The first frame that is not silent.
export function firstSound(stereo) {
  for (let i = 0; i < stereo.length; ++i) if (stereo[i] !== 0) return i >> 1
  return stereo.length >> 1
}

// Power (dB) per base-ten third-octave band from 25 Hz to 16 kHz of the
// channels' mean over `frames` frames from `from`, Hann-windowed blocks of
// 8192 frames overlapping by half.
export function thirdOctaveLevels(stereo, from, frames, rate = 44100) {
  const size = 8192
  const sum = new Float64Array(size / 2 + 1)
  const re = new Float64Array(size), im = new Float64Array(size)
  for (let start = from; start + size <= from + frames; start += size / 2) {
    for (let i = 0; i < size; ++i) {
      const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / size)
      re[i] = ((stereo[2 * (start + i)] + stereo[2 * (start + i) + 1]) / 65536) * w
      im[i] = 0
    }
    fft(re, im)
    for (let k = 0; k <= size / 2; ++k) sum[k] += re[k] * re[k] + im[k] * im[k]
  }
  const levels = []
  for (let n = -16; n <= 12; ++n) {
    const centre = 1000 * 10 ** (n / 10)
    const low = centre / 10 ** 0.05, high = centre * 10 ** 0.05
    let power = 0
    for (let k = 1; k <= size / 2; ++k) {
      const f = (k * rate) / size
      if (f >= low && f < high) power += sum[k]
    }
    levels.push({ centre, decibels: 10 * Math.log10(Math.max(power, 1e-30)) })
  }
  return levels
}
