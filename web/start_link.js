// How a link says to start: #device=NAME chooses that device in the menu (the
// menu is shown for a moment first, and its key is typed as a viewer would),
// #from=PART starts at a part of the show; both may also come after `?`.
// Whatever the page does not know is ignored, and the notes say so.

// The device menu's entries by their digits and the show's parts in order,
// as --device and --from name them: written by the build from the program's
// tables (tools/make_page_tables.cpp), not kept here.
import { kDevices, kParts } from './show_tables.js'

// What the page's query knows besides: what detection sees, the sound's
// output stage, the scaling, and the tests' switches.
const kQueryWords = ['BLASTER', 'ULTRASND', 'DAC', 'no-card-filter', 'scale', 'fast', 'record', 'hold']
const kScales = ['sharp', 'integer', 'nearest']
// How long the menu is on the screen before the link's device is chosen.
export const kMenuMoment = 800

// {device, from, scale, notes}: device the menu digit ('7') or null, from a
// part's name or null, notes what was ignored.
export function readStartLink(search, hash) {
  const notes = []
  const start = { device: null, from: null, scale: null, notes }
  const take = (name, value, where) => {
    const shown = value === '' ? `${where}${name}` : `${where}${name}=${value}`
    if (name === 'device') {
      const index = kDevices.indexOf(value)
      if (index >= 0) start.device = String(index + 1)
      else notes.push(`${shown} is no device (${kDevices.join(', ')})`)
    } else if (name === 'from') {
      if (kParts.includes(value)) start.from = value
      else notes.push(`${shown} is no part of the show (${kParts.join(', ')})`)
    } else if (name === 'scale' && where === '?') {
      if (kScales.includes(value)) start.scale = value
      else notes.push(`${shown} is no scaling (${kScales.join(', ')})`)
    } else if (!(where === '?' && kQueryWords.includes(name))) {
      notes.push(`${shown} means nothing here`)
    }
  }
  for (const [name, value] of new URLSearchParams(search)) take(name, value, '?')
  for (const [name, value] of new URLSearchParams(hash.replace(/^#/, ''))) take(name, value, '#')
  return start
}

// Which part the pictures are in: the effect's name, else the text before the
// first effect (intro) or after one (end).
export class PartTracker {
  constructor() {
    this.part = 'intro'
  }

  follow(mode, effect) {
    if (effect !== null && kParts.includes(effect)) this.part = effect
    else if (mode === 'text' && this.part !== 'intro') this.part = 'end'
    return this.part
  }
}

// A link to the page that starts at `part` (and with `device`, a menu digit, when known).
export function shareLink(location, part, device) {
  const url = new URL(location.href)
  url.hash = ''
  const words = new URLSearchParams()
  if (device !== null && device !== undefined && kDevices[Number(device) - 1]) words.set('device', kDevices[Number(device) - 1])
  words.set('from', part)
  return `${url.href.replace(/#$/, '')}#${words}`
}

// Acts on a link's start as the show goes: types the device's digit once the
// menu has been on the screen for a moment (and Enter in the further menu),
// and runs the show unshown and unheard, as fast as it goes, up to the
// part's first retrace, where the pictures and the music go on together.
// show: the tessarineShow interface; push(name): a key for the machine;
// hide(on): the picture hidden or shown; say(text): a note in the status line.
export class StartDriver {
  constructor(start, { show, push, hide, say }) {
    Object.assign(this, { show, push, hide, say })
    this.device = start.device
    this.from = start.from && kParts.indexOf(start.from) > 0 ? start.from : null
    this.typed = { menu: false, settings: false }
    this.skipping = false
    if (this.from && typeof show.skip !== 'function') {
      say(`#from=${this.from} ignored: this page cannot start part-way`)
      this.from = null
    }
  }

  // After each picture: screen as keys.js's screenOf, part as PartTracker's, tick the retrace's.
  presented(screen, part, tick) {
    if (this.device !== null && (screen === 'menu' || screen === 'settings') && !this.typed[screen]) {
      this.typed[screen] = true
      const key = screen === 'menu' ? this.device : 'Enter'
      setTimeout(() => this.push(key), kMenuMoment)
    }
    if (this.from === null) return
    const reached = kParts.indexOf(part) >= kParts.indexOf(this.from)
    const skip = !reached && screen !== 'menu' && screen !== 'settings'
    if (skip && !this.skipping) this.say(`Going to ${this.from} ...`)
    let withMusic = false
    if (skip !== this.skipping) {
      this.skipping = skip
      withMusic = this.show.skip(skip) === true
      this.hide(skip)
    }
    if (!reached) return
    const from = this.from
    this.from = null
    this.reached = { part: from, tick, withMusic }
    this.say(withMusic ? `Started at ${from}, with its music.` : `Started at ${from}.`)
  }
}

// The list of the show's parts in `nav`: a link to each that starts the show
// there, with the device chosen when it is known (update(device), a menu
// digit or null). A link to where the page already is calls again().
export function setUpPartLinks(nav, again) {
  const links = kParts.map((part) => {
    const link = document.createElement('a')
    link.textContent = part
    link.addEventListener('click', (event) => {
      if (link.href !== location.href) return
      event.preventDefault()
      again()
    })
    nav.append(' ', link)
    return [part, link]
  })
  const update = (device) => {
    for (const [part, link] of links) link.href = shareLink(location, part, device)
  }
  update(null)
  return { update }
}
