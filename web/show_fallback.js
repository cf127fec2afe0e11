// What the viewer's controls ask of the show (window.tessarineShow): pause(),
// resume(), isPaused(), setMuted(bool), setVolume(0..1), and for a link that
// starts at a part, skip(on) and an optional seek(tick). Where the page's
// clock offers no such interface, this one stands in for it on the page's
// own terms:
// - the show's time is performance.now() with the time spent paused taken
//   out and the time skipped put in (the show reads its time from there);
// - pausing also suspends the sound's output, so both resume in step;
// - the sound off and its volume are the card's master volume (0..63) that
//   the show set, scaled; nothing changes while the volume is whole and on.
// It has no seek: the music cannot start part-way.

export function showInterface(page) {
  if (window.tessarineShow) return window.tessarineShow
  const realNow = performance.now.bind(performance)
  let shift = 0
  let frozen = null
  let skipping = false
  let resumed = null
  let release = () => {}
  let lastYield = realNow()
  performance.now = () => frozen ?? realNow() + shift

  // The show's waits: skipped at once while skipping (the page still gets a
  // turn every 16 ms), held while paused.
  const sleepUntil = page.sleepUntil
  page.sleepUntil = async (milliseconds) => {
    while (resumed) await resumed
    if (!skipping) return sleepUntil(milliseconds)
    const ahead = milliseconds - performance.now()
    if (ahead > 0) shift += ahead
    if (realNow() - lastYield >= 16) {
      await new Promise((resolve) => setTimeout(resolve, 0))
      lastYield = realNow()
    }
  }

  // The show's volume and the viewer's.
  const music = page.music
  let showVolume = 63
  let muted = false
  let volume = 1
  const heard = () => (muted ? 0 : Math.round(showVolume * volume))
  page.music = {
    start(bytes, device, v) {
      showVolume = v
      music.start(bytes, device, heard())
    },
    volume(v) {
      showVolume = v
      music.volume(heard())
    },
    stop: () => music.stop(),
    resume: () => music.resume(),
    state: () => music.state(),
  }
  const context = () => music.playing?.context

  window.tessarineShow = {
    pause() {
      if (frozen !== null) return
      frozen = performance.now()
      resumed = new Promise((resolve) => (release = resolve))
      context()?.suspend()
    },
    resume() {
      if (frozen === null) return
      shift = frozen - realNow()
      frozen = null
      resumed = null
      release()
      context()?.resume()
    },
    isPaused: () => frozen !== null,
    setMuted(on) {
      muted = on
      music.volume(heard())
    },
    setVolume(v) {
      volume = Math.min(1, Math.max(0, v))
      music.volume(heard())
    },
    skip(on) {
      skipping = on
    },
  }
  return window.tessarineShow
}
