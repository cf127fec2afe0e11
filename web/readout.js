// What the canvas shows, read out: the text screens (the player's banner,
// its device menu and its entries, the further menu's fields with their
// values, its messages, the intro lines and the end screen's credits) as
// text in the page's accessibility tree, the menus' entries as buttons that
// do what a tap on them does; and a live region that says what changes: a
// new screen, the entry or the value chosen, each part of the show as it
// begins. The region is out of sight: the canvas shows the same.
import { screenOf } from './keys.js'

// The device menu's entries (" 1. Automatic detection (...)") and the further
// menu's fields (" Port: 220h"), as touch.js finds them.
const kEntry = /^\s*([1-9])\.\s+(.*\S)\s*$/
const kField = /^\s+([A-Za-z][A-Za-z ]*): (\S+)\s*$/
// The player's highlight: its chosen entry or field stands on blue.
const kChosenBackground = 1
// A row of shade blocks (the end screen's frame) says nothing.
const kShade = /^[\u2591-\u2593\s]*$/

// What the show's parts are, by the names the program gives them.
const kPartSays = {
  intro: 'the intro: two lines of text over the player\'s last screen, while the music starts',
  plasma: 'a palette plasma: waves of colour over the whole screen',
  cube: 'a wireframe cube turning on dark blue',
  wobbling: 'a wireframe sphere that wobbles as it turns',
  tunnel: 'a flight through a textured tunnel',
  tumbling: 'a wireframe sphere tumbling across the screen',
  faceted: 'a faceted wireframe sphere',
  trailing: 'a wireframe sphere that leaves trails',
  growing: 'a wireframe sphere that grows',
  star: 'a sphere of star points',
  fade: 'the last picture fades to black and the music stops',
  end: 'the end screen, with the credits',
}

// The text screen's rows: their text, and whether each is the chosen one.
function rowsOf(text, attributes) {
  return text.split('\n').map((line, row) => {
    const attribute = attributes ? parseInt(attributes.slice(2 * row, 2 * row + 2), 16) : 0
    return { line, row, chosen: row > 1 && attribute >> 4 === kChosenBackground }
  })
}

// The elements for one screen, and what the live region says of it.
function build(screen, rows, push) {
  const nodes = []
  const text = (tag, line) => {
    const node = document.createElement(tag)
    node.textContent = line.trim().replace(/\s+/g, ' ')
    return node
  }
  const button = (label, keys) => {
    const node = document.createElement('button')
    node.type = 'button'
    // Out of the Tab order (the show takes the keys): a screen reader's cursor reaches it.
    node.tabIndex = -1
    node.textContent = label
    node.addEventListener('click', () => keys().forEach(push))
    return node
  }
  const lines = rows.filter(({ line }) => line.trim() !== '' && !kShade.test(line))
  if (screen === 'menu' || screen === 'settings') {
    nodes.push(text('h2', lines[0]?.line ?? ''))
    const list = document.createElement('ul')
    const rest = []
    let chosen = null
    const fields = lines.filter(({ line, row }) => screen === 'settings' && row > 3 && kField.test(line))
    for (const entry of lines.slice(1)) {
      const item = document.createElement('li')
      const match = screen === 'menu' ? entry.line.match(kEntry) : fields.includes(entry) && entry.line.match(kField)
      if (!match) {
        rest.push(entry)
        continue
      }
      if (screen === 'menu') {
        const label = `${match[1]}. ${match[2]}`
        const choose = button(label, () => [match[1]])
        if (entry.chosen) choose.setAttribute('aria-current', 'true')
        item.append(choose)
        if (entry.chosen) chosen = label
      } else {
        // A field: its value, and its previous and next value (the steps to it first).
        const index = fields.indexOf(entry)
        const steps = () => {
          const from = fields.findIndex((field) => field.chosen)
          const by = from < 0 ? 0 : index - from
          return Array(Math.abs(by)).fill(by > 0 ? 'Down' : 'Up')
        }
        const label = `${match[1]}: ${match[2]}`
        const value = text('span', label)
        if (entry.chosen) value.setAttribute('aria-current', 'true')
        item.append(value, ' ', button(`${match[1]}: previous value`, () => [...steps(), 'Left']), ' ',
          button(`${match[1]}: next value`, () => [...steps(), 'Right']))
        if (entry.chosen) chosen = label
      }
      list.append(item)
    }
    const [prompt, ...notes] = rest
    if (prompt) nodes.push(text('p', prompt.line))
    nodes.push(list)
    if (screen === 'settings') nodes.push(button('Accept', () => ['Enter']), ' ', button('Back', () => ['Esc']))
    for (const note of notes) nodes.push(text('p', note.line))
    return { nodes, says: chosen && `Chosen: ${chosen}.`, title: prompt?.line.trim().replace(/\s+/g, ' ') ?? '', lines: [] }
  }
  for (const { line } of lines) nodes.push(text('p', line))
  if (screen === 'end') nodes.push(button('End the show', () => ['Enter']))
  const said = lines.map(({ line }) => line.trim().replace(/\s+/g, ' '))
  return { nodes, says: null, title: '', lines: said }
}

// region: the element that holds the screen's text; live: the live region;
// push(name): a key for the machine.
export function setUpReadout({ region, live, push }) {
  // Out of sight, not out of the accessibility tree.
  for (const element of [region, live]) {
    Object.assign(element.style, {
      position: 'absolute', width: '1px', height: '1px', overflow: 'hidden', clipPath: 'inset(50%)',
      whiteSpace: 'nowrap', margin: '-1px', padding: '0', border: '0',
    })
  }
  live.setAttribute('aria-live', 'polite')
  live.setAttribute('aria-atomic', 'true')
  let shownText = null
  let shownScreen = null
  let shownLines = []
  let lastSaid = ''
  let part = null
  const say = (text) => {
    if (!text || text === lastSaid) return
    lastSaid = text
    live.textContent = text
  }
  return {
    // A new text screen (its text and rows' attributes), or a graphics picture (text null).
    screen(shown, rows) {
      const screen = screenOf(shown)
      if (shown.mode !== 'text') {
        if (shownText !== null) {
          shownText = null
          shownScreen = null
          shownLines = []
          region.replaceChildren()
        }
        return
      }
      const seen = `${shown.text}\n${rows}`
      if (seen === shownText) return
      const focused = region.contains(document.activeElement) ? document.activeElement.textContent : null
      const built = build(screen, rowsOf(shown.text, rows), push)
      region.replaceChildren(...built.nodes)
      // A button that was focused keeps the focus as its screen is drawn again.
      if (focused !== null) [...region.querySelectorAll('button')].find((b) => b.textContent === focused)?.focus()
      if (screen === 'show') {
        // The player's messages and the intro: the lines that are new on the screen.
        const before = new Set(shownLines)
        say(built.lines.filter((line) => !before.has(line)).join(' '))
      } else if (screen !== shownScreen) {
        say([built.title, built.says].filter(Boolean).join(' '))
      } else {
        say(built.says)
      }
      shownLines = built.lines
      shownText = seen
      shownScreen = screen
    },
    // The part on the screen, as the page follows it.
    part(name) {
      if (name === part) return
      part = name
      if (name !== 'intro') say(`${name}: ${kPartSays[name] ?? name}.`)
      if (shownText === null) region.replaceChildren(Object.assign(document.createElement('p'),
        { textContent: `${name}: ${kPartSays[name] ?? name}.` }))
    },
    reset() {
      shownText = null
      shownScreen = null
      shownLines = []
      part = null
      lastSaid = ''
      region.replaceChildren()
    },
  }
}
