// The viewer's controls below the picture: pause, sound, volume, fullscreen,
// screenshot, share link (watch again and the scaling are page.js's), the
// keys for touch screens on the player's menus, the optional CRT view, and
// the status line's notes; the viewer's keys act through them (keys.js), and
// the page's help names those keys. The controls act on the viewer, never on
// the show's keyboard.
import { screenOf, viewerKeys, viewerKeysHelp, volumeStep } from './keys.js'
import { shareLink } from './start_link.js'
import { forgetChoices, rememberChoice } from './choices.js'

const $ = (id) => document.getElementById(id)

// show: the tessarineShow interface; picture: the picture at its own size
// (fillPicture() brings its pixels up to date); screenPixels(): the show's
// canvas as drawn, { width, height, rgba };
// shown: the page's state; part(): the part on the screen; device(): the menu
// digit chosen, if known; push(name): a key for the machine (the menu keys
// only); gesture(): lets the page start its sound; choices: the viewer's
// stored choices (choices.js), of which the sound's are taken here.
export function setUpControls({ show, picture, fillPicture, screenPixels, shown, part, device, push, gesture, choices = {} }) {
  const canvas = $('screen')
  const viewer = $('viewer')
  const note = $('note')
  const pauseButton = $('pause')
  const muteButton = $('mute')
  const volume = $('volume')
  const keypad = $('keypad')
  let muted = false
  let screenshots = 0
  // What the page's help says of the viewer's keys, and which key each button has.
  $('viewer-keys').textContent = viewerKeysHelp()
  const buttonOf = { pause: pauseButton, mute: muteButton, fullscreen: $('fullscreen'), rawScreenshot: $('screenshot') }
  for (const { action, page } of viewerKeys) buttonOf[action]?.setAttribute('aria-keyshortcuts', page.join(' '))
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
  // The viewer's own sound off or on, kept for the next visit.
  function toggleMuted() {
    setMuted(!muted)
    rememberChoice('muted', muted)
  }

  // The volume keys: a step up or down, as the slider shows it.
  function changeVolume(step) {
    volume.value = String(Math.min(100, Math.max(0, Number(volume.value) + step)))
    show.setVolume(Number(volume.value) / 100)
    rememberChoice('volume', Number(volume.value))
    say(`Volume ${volume.value} %.`)
  }

  // The sound as the viewer left it.
  if (choices.volume !== undefined) {
    volume.value = String(choices.volume)
    show.setVolume(choices.volume / 100)
  }
  if (choices.muted) setMuted(true)

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen()
    else if (!viewer.requestFullscreen) say('This browser has no fullscreen for a page; added to the home screen, the page opens in the whole screen.')
    else viewer.requestFullscreen().catch(() => say('The browser keeps the page out of fullscreen.'))
  }

  // The picture as the canvas shows it, at its size in device pixels: the
  // browser's enlargement (by nearest pixel, or filtered in sharp mode) done
  // again, or the CRT view drawn again (a WebGL canvas keeps its pixels only
  // until it is shown).
  function seenPicture() {
    const ratio = window.devicePixelRatio || 1
    const width = Math.round(parseFloat(canvas.style.width) * ratio)
    const height = Math.round(parseFloat(canvas.style.height) * ratio)
    const seen = document.createElement('canvas')
    seen.width = width
    seen.height = height
    const context = seen.getContext('2d')
    if (crtView?.on()) {
      fillPicture()
      const { data } = picture.getContext('2d').getImageData(0, 0, picture.width, picture.height)
      crtView.draw(data, picture.width, picture.height)
      context.drawImage(crtView.view, 0, 0, width, height)
    } else {
      // The canvas as drawn (a WebGL canvas is read back), enlarged as the browser shows it.
      const drawn = screenPixels()
      const copy = document.createElement('canvas')
      copy.width = drawn.width
      copy.height = drawn.height
      copy.getContext('2d').putImageData(new ImageData(drawn.rgba, drawn.width, drawn.height), 0, 0)
      context.imageSmoothingEnabled = !canvas.classList.contains('pixels')
      context.drawImage(copy, 0, 0, width, height)
    }
    return seen
  }

  // As the native program's F12 (the picture as seen) or Shift+F12 (`raw`:
  // the picture at its own size): tessarine-NNNN.png.
  function screenshot(raw) {
    const name = `tessarine-${String(++screenshots).padStart(4, '0')}.png`
    const source = raw ? picture : seenPicture()
    source.toBlob((blob) => {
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
  muteButton.addEventListener('click', toggleMuted)
  volume.addEventListener('input', () => {
    show.setVolume(Number(volume.value) / 100)
    rememberChoice('volume', Number(volume.value))
  })
  $('forget').addEventListener('click', () => {
    say(forgetChoices()
      ? 'Your choices are forgotten: the next visit starts with the page\'s own.'
      : 'This browser keeps no choices for the page.')
  })
  $('fullscreen').addEventListener('click', toggleFullscreen)
  $('screenshot').addEventListener('click', () => screenshot(true))
  $('share').addEventListener('click', share)

  // In fullscreen the controls lie over the picture while a pointer moves.
  let hideTimer = null
  viewer.addEventListener('pointermove', (event) => {
    if (event.pointerType !== 'mouse') return  // a finger's are phone.js's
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
    // The viewer's keys' actions, by the table's names (keys.js).
    act: {
      pause: togglePause,
      mute: toggleMuted,
      fullscreen: toggleFullscreen,
      screenshot: () => screenshot(false),
      rawScreenshot: () => screenshot(true),
      volumeUp: () => changeVolume(volumeStep),
      volumeDown: () => changeVolume(-volumeStep),
    },
    presented() {
      const screen = screenOf(shown)
      keypad.hidden = !(touched && (screen === 'menu' || screen === 'settings'))
    },
    canvas,
  }
}

// The CRT view once it is set up, for the screenshot as seen.
let crtView = null

// Why WebGL2 cannot draw here, or '' where it can (crt.js says more once it is loaded).
function webgl2Missing() {
  if (typeof WebGL2RenderingContext === 'undefined') return 'this browser has no WebGL2'
  const probe = document.createElement('canvas').getContext('webgl2')
  if (!probe) return 'WebGL2 is turned off or has no graphics driver here'
  probe.getExtension('WEBGL_lose_context')?.loseContext()
  return ''
}

// The CRT view, where the browser can draw it: a second canvas under the
// show's, at the screen's own resolution. The box is in its place at once
// (the controls' layout does not move once the picture is up); where WebGL2
// draws it is usable once crt.js and its shader are loaded; elsewhere it
// says why not.
export async function setUpCrt(onChange) {
  const control = $('crt-control')
  const checkbox = $('crt')
  const view = $('crt-view')
  const refuse = (reason) => {
    checkbox.checked = false
    checkbox.disabled = true
    control.title = reason
    control.append(` (${reason})`)
  }
  control.hidden = false
  checkbox.disabled = true
  const missing = webgl2Missing()
  if (missing) {
    refuse(missing)
    return null
  }
  let crt
  try {
    const { createCrtView } = await import('./crt.js')
    crt = await createCrtView(view)
  } catch (error) {
    crt = { supported: false, reason: `crt.js cannot be loaded (${error.message})` }
  }
  if (!crt.supported) {
    refuse(crt.reason)
    return null
  }
  checkbox.disabled = false
  checkbox.addEventListener('change', () => {
    view.hidden = !checkbox.checked
    $('screen').classList.toggle('under-crt', checkbox.checked)
    onChange()
  })
  crtView = {
    on: () => checkbox.checked,
    draw: (rgba, width, height) => crt.draw(rgba, width, height),
    view,
  }
  return crtView
}
