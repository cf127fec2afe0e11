// Makes the page's folder for any static server or CDN:
//
//   node web/tools/bundle.mjs FROM TO [PAGE_URL]
//
// FROM holds the page's files, side by side, as the build copied them; TO
// receives them with a hash of their content in their names (so that a
// server may let browsers keep them for ever), every reference in the other
// files rewritten to the hashed names, the service worker's list of files,
// and a brotli and a gzip copy beside each file where that is smaller.
//
// PAGE_URL, the address the page will be served at (https://example.org/show/),
// makes the picture of a shared link's card an absolute address, as some
// readers of cards want, and names the page's own address in the card.
//
// TO may be the folder a server serves while the build runs: the build is
// made whole in a folder beside it (TO.next), then moved in file by file,
// each by a rename, the page and the service worker last, so that the server
// always has a whole page: the one before, or the new one. The hashed files
// of the build before stay one build longer, for a page of that build still
// open (or kept by a service worker not yet replaced), which loads them
// later; older ones and every other file the new build lacks go.
//
// A reference is a file's name in one of the forms by which a browser loads
// it: an HTML src, href or content, a module import, or the argument of fetch(),
// addModule(), importScripts(), register(), new URL() or new Worker(), and
// the name the compiler's glue gives its wasm (wasmBinaryFile = "..."). A
// file whose name also appears as a plain string in a script (the page uses
// the same string for the machine's own file name) keeps its name, as do the
// entry points and files that nothing loads.
import { createHash } from 'node:crypto'
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs'
import { basename, dirname, extname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { brotliCompressSync, constants, gzipSync } from 'node:zlib'

// Names a browser or a server asks for by themselves: never hashed.
const kStable = new Set(['index.html', 'sw.js', 'manifest.webmanifest'])
const kServiceWorker = 'sw.js'
const kHashLength = 10
// How a hashed name looks (name.0123456789.ext), for the server and the service worker.
export const kHashedName = new RegExp(`\\.[0-9a-f]{${kHashLength}}\\.[^./]+$`)
const kText = new Set(['.html', '.js', '.mjs', '.css', '.json', '.webmanifest', '.svg', '.txt', '.glsl', ''])
const kScript = new Set(['.js', '.mjs'])

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
const isText = (name) => kText.has(extname(name)) || /LICENSE|README/.test(name)

export function contentHash(bytes) {
  return createHash('sha256').update(bytes).digest('hex').slice(0, kHashLength)
}

// page.js -> page.0123456789.js; music.worklet.js -> music.worklet.0123456789.js
export function hashedName(name, hash) {
  const ext = extname(name)
  return `${name.slice(0, name.length - ext.length)}.${hash}${ext}`
}

// The patterns by which `text` (of a file named `from`) loads `name`; each has
// the quoted name as its group 'ref'.
function loadPatterns(from, name) {
  const any = ['"', "'", '`'].map((q) => `${q}(?:\\./)?${escape(name)}${q}`).join('|')
  const ext = extname(from)
  // In HTML also a <meta>'s content, which names the picture of a shared link.
  if (ext === '.html') return [new RegExp(`\\b(?:src|href|content)\\s*=\\s*(?<ref>${any})`, 'g')]
  if (ext === '.css') return [new RegExp(`url\\(\\s*(?<ref>${any})\\s*\\)`, 'g')]
  if (ext === '.webmanifest' || ext === '.json') return [new RegExp(`"(?:src|start_url)"\\s*:\\s*(?<ref>${any})`, 'g')]
  if (!kScript.has(ext)) return []
  return [
    new RegExp(`\\b(?:from|import)\\s*(?<ref>${any})`, 'g'),
    new RegExp(`\\b(?:import|fetch|addModule|importScripts|register|URL|Worker|SharedWorker)\\s*\\(\\s*(?<ref>${any})`, 'g'),
    new RegExp(`\\bwasmBinaryFile\\s*=\\s*(?<ref>${any})`, 'g'),
  ]
}

// Where `text` loads `name`, as [start, end) ranges of the quoted name.
function loads(text, from, name) {
  const ranges = []
  for (const pattern of loadPatterns(from, name)) {
    for (const match of text.matchAll(pattern)) {
      const start = match.index + match[0].lastIndexOf(match.groups.ref)
      ranges.push([start, start + match.groups.ref.length])
    }
  }
  return [...new Map(ranges.map((range) => [range[0], range])).values()]
}

// Whether a script names `name` as a string other than by loading it.
function namesPlainly(text, from, name) {
  if (!kScript.has(extname(from))) return false
  const loaded = new Set(loads(text, from, name).map(([start]) => start))
  const plain = new RegExp(`["'\`](?:\\./)?${escape(name)}["'\`]`, 'g')
  return [...text.matchAll(plain)].some((match) => !loaded.has(match.index))
}

// Rewrites every load of a renamed file in `text`.
function rewrite(text, from, renamed) {
  const edits = []
  for (const [name, hashed] of renamed) {
    for (const [start, end] of loads(text, from, name)) {
      const quote = text[start]
      const dot = text.startsWith('./', start + 1) ? './' : ''
      edits.push([start, end, `${quote}${dot}${hashed}${quote}`])
    }
  }
  edits.sort((a, b) => b[0] - a[0])
  for (const [start, end, replacement] of edits) text = text.slice(0, start) + replacement + text.slice(end)
  return text
}

// Files in an order where each comes after every file it loads.
function dependencyOrder(names, loadsOf) {
  const order = []
  const wanted = new Set(names)
  const state = new Map()  // name -> 'visiting' | 'done'
  const visit = (name, path) => {
    if (!wanted.has(name) || state.get(name) === 'done') return
    if (state.get(name) === 'visiting') throw new Error(`bundle: files load each other: ${[...path, name].join(' -> ')}`)
    state.set(name, 'visiting')
    for (const dependency of loadsOf.get(name)) visit(dependency, [...path, name])
    state.set(name, 'done')
    order.push(name)
  }
  for (const name of names) visit(name, [])
  return order
}

function compressed(bytes, text) {
  return {
    '.br': brotliCompressSync(bytes, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: 11,
        [constants.BROTLI_PARAM_MODE]: text ? constants.BROTLI_MODE_TEXT : constants.BROTLI_MODE_GENERIC,
        [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      },
    }),
    '.gz': gzipSync(bytes, { level: 9 }),
  }
}

// The service worker with the build's name, its list of files and the form
// of a hashed name in place of its three placeholders.
function serviceWorker(text, build, files) {
  const lines = { kBuild: JSON.stringify(build), kFiles: JSON.stringify(files), kHashed: kHashedName.toString() }
  for (const [name, value] of Object.entries(lines)) {
    const line = new RegExp(`^const ${name} = .*$`, 'm')
    if (!line.test(text)) throw new Error(`bundle: sw.js lacks its line "const ${name} = ..."`)
    text = text.replace(line, () => `const ${name} = ${value}`)
  }
  return text
}

// The card's picture at `base` (an absolute address ending in /), and the card's address.
function cardAt(html, base) {
  const absolute = html.replace(/(<meta\s+(?:property="og:image"|name="twitter:image")\s+content=")([^"]+)"/g,
    (_, head, name) => `${head}${new URL(name, base).href}"`)
  return absolute.replace(/(<meta\s+property="og:type"[^>]*>)/, (tag) => `${tag}\n<meta property="og:url" content="${base}">`)
}

export function bundle(from, to, { base = null } = {}) {
  const names = readdirSync(from).filter((name) => statSync(join(from, name)).isFile()).sort()
  const sources = new Map(names.map((name) => [name, readFileSync(join(from, name))]))
  const texts = new Map(names.filter(isText).map((name) => [name, sources.get(name).toString('utf8')]))

  const loadsOf = new Map(names.map((name) => [name, []]))
  const loaded = new Set()
  const plain = new Set()
  for (const [source, text] of texts) {
    for (const name of names) {
      if (name === source) continue
      if (loads(text, source, name).length) {
        loadsOf.get(source).push(name)
        loaded.add(name)
      }
      if (namesPlainly(text, source, name)) plain.add(name)
    }
  }
  const hashed = (name) => loaded.has(name) && !plain.has(name) && !kStable.has(name)

  const renamed = new Map()  // name -> hashed name
  const output = new Map()  // final name -> bytes
  for (const name of dependencyOrder(names.filter((name) => name !== kServiceWorker), loadsOf)) {
    let bytes = sources.get(name)
    if (texts.has(name)) {
      const text = rewrite(texts.get(name), name, renamed)
      bytes = Buffer.from(base && name === 'index.html' ? cardAt(text, base) : text, 'utf8')
    }
    const final = hashed(name) ? hashedName(name, contentHash(bytes)) : name
    if (final !== name) renamed.set(name, final)
    output.set(final, bytes)
  }
  if (texts.has(kServiceWorker)) {
    const files = [...output.keys()].sort().map((name) => (name === 'index.html' ? './' : name))
    const build = contentHash(Buffer.from([...output].map(([name, bytes]) => `${name} ${contentHash(bytes)}`).join('\n')))
    const text = rewrite(texts.get(kServiceWorker), kServiceWorker, renamed)
    output.set(kServiceWorker, Buffer.from(serviceWorker(text, build, files), 'utf8'))
  }

  rmSync(to, { recursive: true, force: true })
  mkdirSync(to, { recursive: true })
  const sizes = []
  for (const [name, bytes] of output) {
    writeFileSync(join(to, name), bytes)
    const size = { name, bytes: bytes.length }
    // A PNG is compressed already: no copy of it would be much smaller.
    for (const [suffix, packed] of Object.entries(extname(name) === '.png' ? {} : compressed(bytes, isText(name)))) {
      if (packed.length >= bytes.length) continue
      writeFileSync(join(to, name + suffix), packed)
      size[suffix] = packed.length
    }
    sizes.push(size)
  }
  const kept = names.filter((name) => !hashed(name) && !kStable.has(name))
  return { sizes, kept }
}

// The files a built folder's service worker lists (its build's own, the
// page as './'), or [] where it has none.
export function buildFiles(folder) {
  try {
    const text = readFileSync(join(folder, kServiceWorker), 'utf8')
    return JSON.parse(text.match(/^const kFiles = (.*)$/m)[1]).map((name) => (name === './' ? 'index.html' : name))
  } catch {
    return []
  }
}

const kCopies = ['', '.br', '.gz']
// The order in which a new build's files go into the served folder: the
// page's entry points after every file they load, the worker last.
const kLast = ['manifest.webmanifest', 'index.html', kServiceWorker]
const placeRank = (name) => kLast.indexOf(name.replace(/\.(br|gz)$/, '')) + 1

// Moves the whole build in `staged` into `served` (see above); returns the
// files of the build before that were kept.
export function place(staged, served) {
  mkdirSync(served, { recursive: true })
  const kept = buildFiles(served).filter((name) => kHashedName.test(name))
  const incoming = readdirSync(staged).sort((a, b) => placeRank(a) - placeRank(b) || (a < b ? -1 : 1))
  for (const name of incoming) renameSync(join(staged, name), join(served, name))
  const wanted = new Set([...incoming, ...kept.flatMap((name) => kCopies.map((suffix) => name + suffix))])
  for (const name of readdirSync(served)) {
    if (!wanted.has(name) && statSync(join(served, name)).isFile()) rmSync(join(served, name))
  }
  rmSync(staged, { recursive: true, force: true })
  return kept.filter((name) => !incoming.includes(name))
}

// The folder beside `to` that a build is made in before it is moved in.
export const stagingFolder = (to) => join(dirname(resolve(to)), `${basename(resolve(to))}.next`)

if (process.argv[1] && fileURLToPath(import.meta.url) === resolve(process.argv[1])) {
  const [from, to, base = ''] = process.argv.slice(2)
  if (!from || !to || process.argv.length > 5) {
    console.error('usage: bundle.mjs FROM TO [PAGE_URL]')
    process.exit(64)
  }
  if (base && !/^https?:\/\/[^/?#\s"<>]+\/([^?#\s"<>]*\/)?$/.test(base)) {
    console.error(`bundle: the page's address must be an http:// or https:// address ending in /, not ${base}`)
    process.exit(64)
  }
  if (existsSync(to) && !statSync(to).isDirectory()) {
    console.error(`bundle: ${to} is not a folder`)
    process.exit(64)
  }
  const staging = stagingFolder(to)
  const { sizes, kept } = bundle(from, staging, { base: base || null })
  const before = place(staging, to)
  if (before.length) console.error(`bundle: kept from the build before: ${before.join(', ')}`)
  if (kept.length) console.error(`bundle: ${kept.join(', ')} keep their names (named as plain strings, or loaded by nothing)`)
  const kb = (n) => (n === undefined ? '-' : (n / 1000).toFixed(1))
  for (const { name, bytes, '.br': br, '.gz': gz } of sizes) {
    console.error(`bundle: ${name.padEnd(36)} ${kb(bytes).padStart(8)} kB, br ${kb(br).padStart(7)}, gz ${kb(gz).padStart(7)}`)
  }
}
