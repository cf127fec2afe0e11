// The viewer's controls below the picture: pause, sound, volume, fullscreen,
// screenshot, share link (watch again and the scaling are page.js's), the
// keys for touch screens on the player's menus, the optional CRT view, and
// the status line's notes. The controls act on the viewer, never on the
// show's keyboard.
import { screenOf } from './keys.js'
import { shareLink } from './start_link.js'

const $ = (id) => document.getElementById(id)

// show: the tessarineShow interface; picture: the picture at its own size;
// shown: the page's state; part(): the part on the screen; device(): the menu
// digit chosen, if known; push(name): a key for the machine (the menu keys
// only); gesture(): lets the page start its sound.
export function setUpControls({ show, picture, shown, part, device, push, gesture }) {
  const canvas = $('screen')
  const viewer = $('viewer')
  const note = $('note')
  const pauseButton = $('pause')
  const muteButton = $('mute')
  const volume = $('volume')
  const keypad = $('keypad')
  let muted = false
  let screenshots = 0
  let touched = matchMedia('(any-pointer: coarse)').matches

  const say = (text) => {
    note.textContent = text
  }

  function togglePause() {
    if (show.isPaused()) show.resume()
    else show.pause()
    pauseButton.textContent = show.isPaused() ? 'Resume' : 'Pause'
    say(show.isPaused() ? 'Paused.' : '')
  }

  function setMuted(on) {
    muted = on
    show.setMuted(on)
    muteButton.textContent = on ? 'Sound on' : 'Sound off'
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen()
    else viewer.requestFullscreen?.()?.catch(() => say('The browser keeps the page out of fullscreen.'))
  }

  // As the native program's F12: the picture at its own size, tessarine-NNNN.png.
  function screenshot() {
    const name = `tessarine-${String(++screenshots).padStart(4, '0')}.png`
    picture.toBlob((blob) => {
      if (!blob) return say('No screenshot: the browser could not make the picture.')
      const link = document.createElement('a')
      link.href = URL.createObjectURL(blob)
      link.download = name
      link.click()
      setTimeout(() => URL.revokeObjectURL(link.href), 1000)
      say(`Saved ${name}.`)
    }, 'image/png')
  }

  async function share() {
    const link = shareLink(location, part(), device())
    try {
      await navigator.clipboard.writeText(link)
      say(`Copied a link to ${part()}: ${link}`)
    } catch {
      say(`Copy this link to ${part()}: ${link}`)
    }
  }

  pauseButton.addEventListener('click', togglePause)
  muteButton.addEventListener('click', () => setMuted(!muted))
  volume.addEventListener('input', () => show.setVolume(Number(volume.value) / 100))
  $('fullscreen').addEventListener('click', toggleFullscreen)
  $('screenshot').addEventListener('click', screenshot)
  $('share').addEventListener('click', share)

  // In fullscreen the controls lie over the picture while a pointer moves.
  let hideTimer = null
  viewer.addEventListener('pointermove', () => {
    viewer.classList.add('pointing')
    clearTimeout(hideTimer)
    hideTimer = setTimeout(() => viewer.classList.remove('pointing'), 2500)
  })

  // The menu keys for a screen without a keyboard.
  for (const button of keypad.querySelectorAll('button')) {
    button.addEventListener('click', () => {
      gesture()
      push(button.dataset.key)
    })
  }
  document.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch' || event.pointerType === 'pen') touched = true
  }, { capture: true })

  return {
    say,
    setMuted,
    act: { pause: togglePause, mute: () => setMuted(!muted), fullscreen: toggleFullscreen, screenshot },
    presented() {
      const screen = screenOf(shown)
      keypad.hidden = !(touched && (screen === 'menu' || screen === 'settings'))
    },
    canvas,
  }
}

// The CRT view, where web/crt.js is there and the browser can draw it: a
// second canvas under the show's, at the screen's own resolution.
export async function setUpCrt(onChange) {
  const control = $('crt-control')
  const checkbox = $('crt')
  const view = $('crt-view')
  let crt
  try {
    const { createCrtView } = await import('./crt.js')
    crt = await createCrtView(view)
  } catch {
    return null
  }
  control.hidden = false
  if (!crt.supported) {
    checkbox.disabled = true
    control.title = crt.reason
    control.append(` (${crt.reason})`)
  }
  checkbox.addEventListener('change', () => {
    view.hidden = !checkbox.checked
    $('screen').classList.toggle('under-crt', checkbox.checked)
    onChange()
  })
  return {
    on: () => checkbox.checked && crt.supported,
    draw: (rgba, width, height) => crt.draw(rgba, width, height),
    view,
  }
}
