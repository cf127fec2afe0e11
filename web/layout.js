// Where the picture goes on the page and at what size: the native program's
// rules (platform/host/window/window_layout.cpp and
// platform/host/picture/scaler.cpp) worked in device pixels, so that a whole
// multiple on the page is a whole multiple on the screen.

// The largest 4:3 area in a width x height of device pixels (FitFourByThree).
export function fourByThree(width, height) {
  return width * 3 <= height * 4 ? [width, Math.floor((width * 3) / 4)] : [Math.floor((height * 4) / 3), height]
}

// Integer mode (PlacePicture): whole multiples for each direction, the largest
// within 1 % of 4:3, or where none fits the ones nearest to it (of those, the
// largest), sought in the whole area given (the page's box, not its 4:3 part).
// {x: 0, y: 0} when the area is smaller than the source.
export function integerScale(sw, sh, width, height) {
  const aspectError = (w, h) => Math.abs(Math.log((w * 3) / (h * 4)))
  let best = null
  for (let x = 1; x * sw <= width; ++x) {
    for (let y = 1; y * sh <= height; ++y) {
      const error = aspectError(x * sw, y * sh)
      const within = error <= Math.log1p(0.01)
      const area = x * y
      let better
      if (best === null) better = true
      else if (within !== best.within) better = within
      else if (within) better = area > best.area || (area === best.area && error < best.error)
      else better = error < best.error - 1e-12 || (Math.abs(error - best.error) <= 1e-12 && area > best.area)
      if (better) best = { x, y, error, within, area }
    }
  }
  return best ?? { x: 0, y: 0 }
}

// A mode's canvas for a source of sw x sh in a 4:3 area of device pixels:
// `pixels` the canvas's own size, `shown` its size on the screen in device
// pixels. nearest and integer keep the source's pixels and let the browser
// enlarge them by nearest pixel; sharp draws them by nearest pixel at the
// largest whole multiple that fits and lets the browser filter that linearly.
export function placement(mode, sw, sh, width, height) {
  if (mode === 'integer') {
    const { x, y } = integerScale(sw, sh, width, height)
    return { pixels: [sw, sh], shown: x > 0 ? [x * sw, y * sh] : [width, height] }
  }
  if (mode === 'sharp') {
    return {
      pixels: [Math.max(1, Math.floor(width / sw)) * sw, Math.max(1, Math.floor(height / sh)) * sh],
      shown: [width, height],
    }
  }
  return { pixels: [sw, sh], shown: [width, height] }
}

// Sizes the canvas in its stage (a positioned box the page's layout sizes) and
// centres it on whole device pixels. `extra` canvases (the CRT view) take the
// same place at the screen's own resolution.
export function layOut({ stage, canvas, picture, mode, extra = [] }) {
  const ratio = window.devicePixelRatio || 1
  const box = stage.getBoundingClientRect()
  const whole = [Math.max(1, Math.floor(box.width * ratio)), Math.max(1, Math.floor(box.height * ratio))]
  // Integer mode seeks its multiples in the whole box, as the window does in the whole window (PictureAreaFor).
  const [width, height] = mode === 'integer' ? whole : fourByThree(...whole)
  const { pixels, shown } = placement(mode, picture.width, picture.height, Math.max(width, 1), Math.max(height, 1))
  if (canvas.width !== pixels[0] || canvas.height !== pixels[1]) {
    canvas.width = pixels[0]
    canvas.height = pixels[1]
  }
  // The stage's corner may itself lie between device pixels.
  const left = Math.round(box.left * ratio + (box.width * ratio - shown[0]) / 2) / ratio - box.left
  const top = Math.round(box.top * ratio + (box.height * ratio - shown[1]) / 2) / ratio - box.top
  for (const element of [canvas, ...extra]) {
    element.style.width = `${shown[0] / ratio}px`
    element.style.height = `${shown[1] / ratio}px`
    element.style.left = `${left}px`
    element.style.top = `${top}px`
  }
  for (const element of extra) {
    if (element.width !== shown[0] || element.height !== shown[1]) {
      element.width = shown[0]
      element.height = shown[1]
    }
  }
  canvas.classList.toggle('pixels', mode !== 'sharp')
  return { pixels, shown, ratio }
}
