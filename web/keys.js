// The keyboard as a page should have it: the show gets keys only while its
// canvas has the focus, and only those the screen on it reads; the viewer's
// own keys work while the show or one of the viewer's controls has the focus
// (never on the bare page, where a stray key does nothing); everything else
// (Tab, the browser's own keys) is left to the browser. The viewer's keys are the
// native window's table (viewer_keys.json, which the build puts beside this
// file: platform/host/viewer_keys.json says how it names keys).
import kViewerKeys from './viewer_keys.json' with { type: 'json' }

// Which screen the show is on, from the last picture's state (see page.js's
// `shown`): 'menu' and 'settings' (the player's device menu and its further
// menu), 'end' (the end screen, any key ends it), 'ended', or 'show' (all the
// rest: the show reads no key there, but the machine's keyboard buffer keeps
// it, and the first such key ends the end screen at once, as on the PC).
export function screenOf(shown) {
  if (shown.status !== null) return 'ended'
  if (shown.mode !== 'text') return 'show'
  if (shown.text.includes('Choose the sound device')) return 'menu'
  if (shown.text.includes('Left/Right changes')) return 'settings'
  if (shown.text.includes('greets:')) return 'end'
  return 'show'
}

// Key names as the machine's keyboard knows them (KeyFromName).
const kKeyNames = {
  Enter: 'Enter', Escape: 'Esc', ' ': 'Space', ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left',
  ArrowRight: 'Right', Backspace: 'Backspace', Home: 'Home', End: 'End', PageUp: 'PgUp',
  PageDown: 'PgDn', Insert: 'Ins', Delete: 'Del',
}

// The machine's name for a key without Ctrl, Alt or Meta, or undefined.
// Tab and the function keys stay the browser's.
export function keyName(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return undefined
  if (kKeyNames[event.key]) return kKeyNames[event.key]
  if (event.key.length === 1 && event.key >= ' ' && event.key <= '~') return event.key
  return undefined
}

const kMenuKeys = new Set(['Up', 'Down', 'Enter', 'Esc', '1', '2', '3', '4', '5', '6', '7', '8', '9'])
const kSettingsKeys = new Set(['Up', 'Down', 'Left', 'Right', 'Enter', 'Esc'])

// Whether the screen reads the key of this name.
export function screenReads(screen, name) {
  if (screen === 'menu') return kMenuKeys.has(name)
  if (screen === 'settings') return kSettingsKeys.has(name)
  return screen === 'end' || screen === 'show'
}

// The table's rows: { action, does, repeats, page: the page's key names }.
export const viewerKeys = kViewerKeys.actions.map(({ action, does, repeats, page }) =>
  ({ action, does, repeats: Boolean(repeats), page }))
export const volumeStep = kViewerKeys.volumeStep

// A key as the table names it ("Shift+S", "Alt+Enter", "+"): a key as
// KeyboardEvent.key gives it (a character in lower case) and its modifiers.
// The keypad's Enter, + and - give the same key.
function namedKey(name) {
  const key = { alt: false, shift: false }
  for (;;) {
    if (name.length > 4 && name.startsWith('Alt+')) key.alt = true
    else if (name.length > 6 && name.startsWith('Shift+')) key.shift = true
    else break
    name = name.slice(name.indexOf('+') + 1)
  }
  key.key = name.length === 1 ? name.toLowerCase() : name
  return key
}
const kNamed = viewerKeys.flatMap(({ action, page }) => page.map((name) => ({ action, ...namedKey(name) })))
// Shift counts only for the keys that the table names with Shift.
const kShiftCounts = new Set(kNamed.filter((named) => named.shift).map((named) => named.key))

// The viewer's action for a key, or undefined; never with Ctrl or Meta held.
export function viewerAction(event) {
  if (event.ctrlKey || event.metaKey) return undefined
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key
  const shiftCounts = kShiftCounts.has(key)
  return kNamed.find((named) => named.key === key && named.alt === event.altKey &&
    (!shiftCounts || named.shift === event.shiftKey))?.action
}

// The page's keys of each action as a sentence, for the page's help: "P or
// Pause pauses and resumes, M turns the sound off and on, ... and - turns the
// volume down."
export function viewerKeysHelp() {
  const parts = viewerKeys.map(({ page, does }) => `${page.join(' or ')} ${does}`)
  return `${parts.slice(0, -1).join(', ')} and ${parts.at(-1)}.`
}

// Whether the viewer's keys act with the focus on `target`: the show, or a
// control of the viewer (inside `viewer`) that gives them no meaning of its
// own; a list box or a text field keeps its letters.
export function viewerKeysAt(target, canvas, viewer) {
  if (target === canvas) return true
  if (!(target instanceof Element) || !viewer.contains(target) || target === viewer) return false
  return !target.matches('select, textarea, input:not([type=range], [type=checkbox], [type=button])')
}

// canvas: the show's; viewer: the element that holds it and its controls;
// shown: the page's state of the last picture; push(name): a key for the
// machine; act(action): a viewer action; gesture(): any key lets the page
// start its sound.
export function installKeys({ canvas, viewer, shown, push, act, gesture }) {
  document.addEventListener('keydown', (event) => {
    gesture()
    const onShow = event.target === canvas
    if (!viewerKeysAt(event.target, canvas, viewer)) return
    const action = viewerAction(event)
    if (action !== undefined) {
      event.preventDefault()
      if (!event.repeat || viewerKeys.find((row) => row.action === action).repeats) act(action)
      return
    }
    if (!onShow) return
    const name = keyName(event)
    if (name === undefined || !screenReads(screenOf(shown), name)) return
    event.preventDefault()
    push(name)
  })
}
