// Draws the page's pictures from the program's own:
//
//   node web/tools/images.mjs PICTURE.png ICON.svg TO
//
// PICTURE.png is one retrace of the show as the native capture writes it
// (a 320x200 indexed PNG); TO receives preview.png, that picture at 640x480
// as the screen shows it (each pixel 2 wide and 2.4 high, by nearest pixel),
// for the card a shared link shows and the lock screen's artwork. ICON.svg is
// the program's icon (make_icon); TO receives it as icon-180.png,
// icon-192.png and icon-512.png, the sizes phones ask for, drawn by headless
// Chromium at each size.
import { readFileSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { deflateSync } from 'node:zlib'
import { PNG } from 'pngjs'
import { launchChromium } from '../test/browser.js'

export const kPreview = { width: 640, height: 480 }
export const kIconSizes = [180, 192, 512]

// The picture (RGBA, as pngjs reads it) at width x height, each target pixel
// the source pixel under its centre, as an indexed PNG of its colours (the
// show's pictures have 256 at most).
export function scaledPng(png, width, height) {
  const colours = new Map()  // 0xRRGGBB -> index
  const rows = Buffer.alloc((width + 1) * height)
  for (let y = 0; y < height; ++y) {
    const sy = Math.floor(((y + 0.5) * png.height) / height)
    for (let x = 0; x < width; ++x) {
      const sx = Math.floor(((x + 0.5) * png.width) / width)
      const at = (sy * png.width + sx) * 4
      const rgb = (png.data[at] << 16) | (png.data[at + 1] << 8) | png.data[at + 2]
      if (!colours.has(rgb)) colours.set(rgb, colours.size)
      rows[y * (width + 1) + 1 + x] = colours.get(rgb)
    }
  }
  if (colours.size > 256) throw new Error(`images: the picture has ${colours.size} colours, more than 256`)
  const palette = Buffer.alloc(3 * colours.size)
  for (const [rgb, index] of colours) palette.writeUIntBE(rgb, 3 * index, 3)
  const chunk = (type, data) => {
    const typed = Buffer.concat([Buffer.from(type, 'latin1'), data])
    const length = Buffer.alloc(4)
    length.writeUInt32BE(data.length)
    const crc = Buffer.alloc(4)
    crc.writeUInt32BE(crc32(typed))
    return Buffer.concat([length, typed, crc])
  }
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header[8] = 8  // bits per index
  header[9] = 3  // indexed colour
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), chunk('IHDR', header), chunk('PLTE', palette),
    chunk('IDAT', deflateSync(rows, { level: 9 })), chunk('IEND', Buffer.alloc(0))])
}

function crc32(bytes) {
  let crc = 0xffffffff
  for (const byte of bytes) {
    crc ^= byte
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1))
  }
  return (crc ^ 0xffffffff) >>> 0
}

export async function icons(svg, to) {
  const browser = await launchChromium({ args: ['--disable-gpu'] })
  try {
    const source = `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`
    for (const size of kIconSizes) {
      const page = await browser.newPage({ viewport: { width: size, height: size }, deviceScaleFactor: 1 })
      await page.setContent(`<body style="margin:0"><img src="${source}" width="${size}" height="${size}"></body>`)
      await page.waitForFunction(() => document.images[0].complete && document.images[0].naturalWidth > 0)
      writeFileSync(join(to, `icon-${size}.png`), await page.screenshot({ omitBackground: true }))
      await page.close()
    }
  } finally {
    await browser.close()
  }
}

if (process.argv[1] && fileURLToPath(import.meta.url) === resolve(process.argv[1])) {
  const [picture, icon, to] = process.argv.slice(2)
  if (!picture || !icon || !to || process.argv.length !== 5) {
    console.error('usage: images.mjs PICTURE.png ICON.svg TO')
    process.exit(64)
  }
  const png = PNG.sync.read(readFileSync(picture))
  writeFileSync(join(to, 'preview.png'), scaledPng(png, kPreview.width, kPreview.height))
  await icons(readFileSync(icon), to)
}
