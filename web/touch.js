// Taps and clicks on the show: on the player's menus a tap on a row does what
// its keys do, on the end screen a tap ends the show. Where the rows are comes
// from the text the page is given with each text screen (row r of the 80x25
// screen is line r), and which field of the further menu is chosen from the
// picture (its row is drawn on blue).
import { screenOf } from './keys.js'

const kColumns = 80
const kRows = 25
const kCellWidth = 9
const kCellHeight = 16
// The device menu's entries: " 3. PC speaker"; the further menu's fields: " Port: 220h".
const kEntry = /^\s*([1-9])\.\s/
const kField = /^\s+[A-Za-z][A-Za-z ]*: \S+\s*$/

// The rows of the further menu's fields, from its text.
function fieldRows(lines) {
  const rows = []
  lines.forEach((line, row) => {
    if (row > 3 && kField.test(line)) rows.push(row)
  })
  return rows
}

// The keys a tap on text cell (column, row) gives. `highlighted(row)` says
// whether that row of the picture is the chosen one.
export function tapKeys(screen, text, column, row, highlighted) {
  if (screen === 'end') return ['Enter']
  const lines = text.split('\n')
  const line = lines[row] ?? ''
  if (screen === 'menu') {
    const entry = line.match(kEntry)
    return entry ? [entry[1]] : []
  }
  if (screen !== 'settings') return []
  const fields = fieldRows(lines)
  const tapped = fields.indexOf(row)
  if (tapped < 0) return []
  const chosen = fields.findIndex(highlighted)
  if (chosen < 0 || chosen === tapped) return [column < kColumns / 2 ? 'Left' : 'Right']
  const steps = tapped - chosen
  return Array(Math.abs(steps)).fill(steps > 0 ? 'Down' : 'Up')
}

// Whether the page is on a touch screen (its main pointer a finger): the
// status line then speaks of taps.
export const onTouchScreen = () => matchMedia('(pointer: coarse)').matches

// What to tell the viewer: of keys, or on a touch screen of taps.
export const forScreen = (keys, taps) => (onTouchScreen() ? taps : keys)

// canvas: the show's; picture: its picture at its own size; shown: the
// page's state; push(name): a key for the machine; gesture(): a tap lets the
// page start its sound.
export function installTouch({ canvas, picture, shown, push, gesture }) {
  const picture2d = picture.getContext('2d')
  const highlighted = (row) => {
    if (picture.width !== kColumns * kCellWidth) return false
    // Column 4 of a field's row is a blank on the row's own background.
    const [r, g, b] = picture2d.getImageData(4 * kCellWidth + 1, row * kCellHeight + 1, 1, 1).data
    return r + g + b > 0
  }
  canvas.addEventListener('click', (event) => {
    gesture()
    const box = canvas.getBoundingClientRect()
    const column = Math.floor(((event.clientX - box.left) / box.width) * kColumns)
    const row = Math.floor(((event.clientY - box.top) / box.height) * kRows)
    if (column < 0 || row < 0 || column >= kColumns || row >= kRows) return
    for (const name of tapKeys(screenOf(shown), shown.text, column, row, highlighted)) push(name)
  })
}
