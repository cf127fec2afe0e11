// The viewer's choices kept in the browser (localStorage), as the native
// program keeps its settings in its settings file: the scaling, the CRT
// look, the volume, the sound off, and the device the menu was answered
// with, named as the settings file names them (scale = integer, crt = true,
// device = blaster-16). They are written when the viewer makes them and read
// at the next visit, where a link's own words win over them; the Forget
// button drops them all. A stored value the page cannot use (an older page's,
// or edited by hand) is ignored and said once in the status line; a browser
// that keeps nothing (storage off, a private window that refuses it) leaves
// the page as it is, without choices.
import { kDevices } from './show_tables.js'

export const kStorageKey = 'tessarine.choices'
const kScales = ['sharp', 'integer', 'nearest']

// Each choice: whether a stored value is one, and what the note says it should be.
const kRules = {
  scale: { valid: (v) => kScales.includes(v), wanted: `one of ${kScales.join(', ')}` },
  crt: { valid: (v) => typeof v === 'boolean', wanted: 'true or false' },
  volume: { valid: (v) => Number.isInteger(v) && v >= 0 && v <= 100, wanted: 'a whole number from 0 to 100' },
  muted: { valid: (v) => typeof v === 'boolean', wanted: 'true or false' },
  device: { valid: (v) => kDevices.includes(v), wanted: `one of ${kDevices.join(', ')}` },
}
export const kChoiceNames = Object.keys(kRules)

function storage() {
  try {
    return window.localStorage ?? null
  } catch {
    return null  // a browser that refuses the page its storage
  }
}

// {choices, notes}: the stored choices that can be used, and what was not.
export function readChoices(store = storage()) {
  const choices = {}
  const notes = []
  let text = null
  try {
    text = store?.getItem(kStorageKey) ?? null
  } catch {
    return { choices, notes }
  }
  if (text === null) return { choices, notes }
  let stored
  try {
    stored = JSON.parse(text)
  } catch {
    stored = undefined
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) {
    notes.push('the stored choices cannot be read')
    return { choices, notes }
  }
  for (const [name, value] of Object.entries(stored)) {
    const rule = kRules[name]
    if (!rule) notes.push(`the stored choice ${name} means nothing here`)
    else if (!rule.valid(value)) notes.push(`the stored ${name} ${JSON.stringify(value)} is not ${rule.wanted}`)
    else choices[name] = value
  }
  return { choices, notes }
}

// Keeps one choice (what else is stored and valid stays); false where the browser keeps nothing.
export function rememberChoice(name, value, store = storage()) {
  if (!kRules[name]?.valid(value)) return false
  try {
    const { choices } = readChoices(store)
    choices[name] = value
    store.setItem(kStorageKey, JSON.stringify(choices))
    return true
  } catch {
    return false
  }
}

export function forgetChoices(store = storage()) {
  if (!store) return false
  try {
    store.removeItem(kStorageKey)
    return true
  } catch {
    return false
  }
}

// The device's menu digit ('7') for a stored device name.
export const deviceDigit = (name) => String(kDevices.indexOf(name) + 1)
export const deviceName = (digit) => kDevices[Number(digit) - 1] ?? null
