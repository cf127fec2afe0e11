// What a phone wants of the page besides the show: in fullscreen the screen
// turned to landscape where the browser lets a page do that, and the
// controls over the picture only while a finger is on the screen (page.css
// hides them at rest); the screen kept on while the show plays (Wake Lock,
// let go on a pause and at the end); and the show's title, artwork and
// play/pause for the lock screen and headsets (Media Session). Whatever the
// browser refuses is said once in the status line, and the page goes on
// without it; what it lacks altogether is left out without a word.
import { onTouchScreen } from './touch.js'

// How long the controls stay after the last touch, for the finger to reach them.
export const kControlsLinger = 3000

const kArtwork = [
  { src: new URL('preview.png', import.meta.url).href, sizes: '640x480', type: 'image/png' },
  { src: new URL('icon-512.png', import.meta.url).href, sizes: '512x512', type: 'image/png' },
  { src: new URL('icon-192.png', import.meta.url).href, sizes: '192x192', type: 'image/png' },
]

// show: the tessarineShow interface; togglePause(): the Pause control's
// action; say(text): a note in the status line.
export function installPhone({ show, togglePause, say }) {
  const viewer = document.getElementById('viewer')
  const said = new Set()
  const sayOnce = (what, text) => {
    if (said.has(what)) return
    said.add(what)
    say(text)
  }

  // The controls while touched.
  let linger = null
  const touched = (event) => {
    if (event.pointerType !== 'touch' && event.pointerType !== 'pen') return
    clearTimeout(linger)
    viewer.classList.add('touching')
  }
  const released = (event) => {
    if (event.pointerType !== 'touch' && event.pointerType !== 'pen') return
    clearTimeout(linger)
    linger = setTimeout(() => viewer.classList.remove('touching'), kControlsLinger)
  }
  viewer.addEventListener('pointerdown', touched, { capture: true })
  viewer.addEventListener('pointerup', released, { capture: true })
  viewer.addEventListener('pointercancel', released, { capture: true })

  // Fullscreen on a touch screen: landscape where the browser allows it,
  // else a hint to turn the phone while it is upright.
  const portrait = matchMedia('(orientation: portrait)')
  let hinted = false
  const hint = () => {
    if (document.fullscreenElement && onTouchScreen() && portrait.matches) {
      hinted = true
      say('Turn the phone on its side for a larger picture.')
    }
  }
  portrait.addEventListener('change', () => {
    if (hinted && (!portrait.matches || !document.fullscreenElement)) {
      hinted = false
      say('')
    }
  })
  document.addEventListener('fullscreenchange', () => {
    viewer.classList.remove('touching')
    if (!document.fullscreenElement || !onTouchScreen()) return
    const lock = screen.orientation?.lock?.('landscape')
    if (lock) lock.then(() => {}, hint)  // refused: many browsers lock only an installed app
    else hint()
  })

  // The screen stays on while the show plays.
  let wakeLock = null
  let asking = false
  let refused = false
  const playing = () => !show.paused && !show.ended && document.visibilityState === 'visible'
  const keepAwake = async () => {
    if (!('wakeLock' in navigator) || refused) return
    if (playing() && !wakeLock && !asking) {
      asking = true
      try {
        const lock = await navigator.wakeLock.request('screen')
        lock.addEventListener('release', () => {
          if (wakeLock === lock) wakeLock = null
        })
        wakeLock = lock
      } catch (error) {
        refused = true
        sayOnce('wake', `The browser does not keep the screen on (${error.message}): it may turn off during the show.`)
      } finally {
        asking = false
      }
      // The show may have stopped meanwhile.
      if (!playing()) keepAwake()
    } else if (!playing() && wakeLock) {
      const lock = wakeLock
      wakeLock = null
      lock.release().catch(() => {})
    }
  }

  // The lock screen's and the headset's play and pause.
  const session = 'mediaSession' in navigator ? navigator.mediaSession : null
  if (session) {
    try {
      session.metadata = new MediaMetadata({
        title: 'tessarine', artist: 'A PC demo of the mid-1990s', album: 'tessarine', artwork: kArtwork,
      })
      session.setActionHandler('play', () => show.paused && togglePause())
      session.setActionHandler('pause', () => !show.paused && togglePause())
    } catch (error) {
      sayOnce('session', `The browser gives the lock screen no play and pause (${error.message}).`)
    }
  }
  const tellSession = () => {
    if (!session) return
    try {
      session.playbackState = show.ended ? 'none' : show.paused ? 'paused' : 'playing'
    } catch {}
  }

  const follow = () => {
    keepAwake()
    tellSession()
  }
  window.addEventListener('tessarineshow', follow)
  document.addEventListener('visibilitychange', follow)
  follow()
  return { wakeLock: () => wakeLock }
}
