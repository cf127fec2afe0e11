// The show's canvas, drawn from a picture's colour indices and its colours:
// with WebGL2 the 320x200 (or 720x400) indices and the 256 colours go up as
// two small textures and the GPU looks each canvas pixel up, so that a
// picture costs the main thread two small uploads and one draw; without
// WebGL2 the 2D canvas takes the picture's RGBA. Either way each canvas
// pixel is the picture's pixel under it, the canvas being the picture's own
// size or a whole multiple of it in each direction (layout.js): the same
// pixels as drawing the picture by nearest pixel.
//
//   const screen = createScreen(canvas, { onRestored })
//   screen.draw(picture)   // { width, height, indices(), colours(), rgba() }
//   screen.read()          // the canvas's RGBA, top row first
//
// picture.indices() is a Uint8Array of width*height indices, colours() a
// Uint32Array of 256 RGBA words (red in the lowest byte), rgba() the
// picture's RGBA as a Uint8ClampedArray. onRestored() is called when a lost
// WebGL2 context is back (the page draws its picture again).

// One triangle over the whole canvas; each pixel fetches its index and its colour.
const kVertex = `#version 300 es
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
  gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}`
const kFragment = `#version 300 es
precision highp float;
precision highp int;
uniform highp usampler2D indices;
uniform highp sampler2D colours;
uniform ivec2 canvasSize;
out vec4 colour;
void main() {
  ivec2 size = textureSize(indices, 0);
  ivec2 at = ivec2(gl_FragCoord.xy);
  // The canvas's rows count from its top, the framebuffer's from its foot.
  ivec2 source = ivec2(at.x * size.x / canvasSize.x, (canvasSize.y - 1 - at.y) * size.y / canvasSize.y);
  uint index = texelFetch(indices, source, 0).r;
  colour = vec4(texelFetch(colours, ivec2(int(index), 0), 0).rgb, 1.0);
}`

function compile(gl, stage, source) {
  const shader = gl.createShader(stage)
  gl.shaderSource(shader, source)
  gl.compileShader(shader)
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader))
  return shader
}

// The program and its two textures in `gl`, or null where they cannot be made.
function prepare(gl) {
  try {
    const program = gl.createProgram()
    gl.attachShader(program, compile(gl, gl.VERTEX_SHADER, kVertex))
    gl.attachShader(program, compile(gl, gl.FRAGMENT_SHADER, kFragment))
    gl.linkProgram(program)
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program))
    gl.useProgram(program)
    const texture = (unit) => {
      const t = gl.createTexture()
      gl.activeTexture(gl.TEXTURE0 + unit)
      gl.bindTexture(gl.TEXTURE_2D, t)
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST)
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST)
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE)
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE)
      return t
    }
    texture(0)
    gl.uniform1i(gl.getUniformLocation(program, 'indices'), 0)
    texture(1)
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, 256, 1)
    gl.uniform1i(gl.getUniformLocation(program, 'colours'), 1)
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1)
    return { canvasSize: gl.getUniformLocation(program, 'canvasSize'), width: 0, height: 0 }
  } catch {
    return null
  }
}

function webglScreen(canvas, gl, onRestored) {
  let state = gl && prepare(gl)
  if (!state) return null
  let last = null
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault()
    state = null
  })
  canvas.addEventListener('webglcontextrestored', () => {
    state = prepare(gl)
    onRestored()
  })

  function draw(picture) {
    last = picture
    if (!state) return
    const { width, height } = picture
    gl.activeTexture(gl.TEXTURE0)
    if (width !== state.width || height !== state.height) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8UI, width, height, 0, gl.RED_INTEGER, gl.UNSIGNED_BYTE, picture.indices())
      state.width = width
      state.height = height
    } else {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RED_INTEGER, gl.UNSIGNED_BYTE, picture.indices())
    }
    const colours = picture.colours()
    gl.activeTexture(gl.TEXTURE1)
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE,
      new Uint8Array(colours.buffer, colours.byteOffset, 1024))
    gl.viewport(0, 0, canvas.width, canvas.height)
    gl.uniform2i(state.canvasSize, canvas.width, canvas.height)
    gl.drawArrays(gl.TRIANGLES, 0, 3)
  }

  // Read back in the same task as the draw: the drawing buffer is not kept.
  function read() {
    const { width, height } = canvas
    const bottomUp = new Uint8Array(width * height * 4)
    if (last) draw(last)
    gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, bottomUp)
    const rgba = new Uint8ClampedArray(bottomUp.length)
    const row = width * 4
    for (let y = 0; y < height; ++y) rgba.set(bottomUp.subarray((height - 1 - y) * row, (height - y) * row), y * row)
    return rgba
  }

  return { kind: 'webgl2', draw, read }
}

function canvasScreen(canvas) {
  const screen2d = canvas.getContext('2d')
  // The picture at its own size, for a canvas that is a multiple of it.
  const own = document.createElement('canvas')
  const own2d = own.getContext('2d')

  function draw(picture) {
    const { width, height } = picture
    const image = new ImageData(picture.rgba(), width, height)
    if (canvas.width === width && canvas.height === height) {
      screen2d.putImageData(image, 0, 0)
      return
    }
    if (own.width !== width || own.height !== height) {
      own.width = width
      own.height = height
    }
    own2d.putImageData(image, 0, 0)
    screen2d.imageSmoothingEnabled = false
    screen2d.drawImage(own, 0, 0, canvas.width, canvas.height)
  }

  return { kind: '2d', draw, read: () => screen2d.getImageData(0, 0, canvas.width, canvas.height).data }
}

const kContext = {
  alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
  preserveDrawingBuffer: false, powerPreference: 'low-power',
}

// Whether WebGL2 draws here with this module's program: tried on a canvas
// of its own first, since a canvas that has a WebGL2 context can never get
// a 2D one.
function webgl2Draws() {
  if (typeof WebGL2RenderingContext === 'undefined') return false
  const gl = document.createElement('canvas').getContext('webgl2', kContext)
  if (!gl) return false
  const works = prepare(gl) !== null
  gl.getExtension('WEBGL_lose_context')?.loseContext()
  return works
}

// The WebGL2 screen where the browser can draw it (and `webgl2` is not
// false), else the 2D canvas's. The canvas must have no context yet.
export function createScreen(canvas, { webgl2 = true, onRestored = () => {} } = {}) {
  if (webgl2 && webgl2Draws()) {
    const screen = webglScreen(canvas, canvas.getContext('webgl2', kContext), onRestored)
    if (screen) return screen
  }
  return canvasScreen(canvas)
}

// The picture's RGBA from its indices and colours, into `out` (a
// Uint8ClampedArray of width*height*4, reused).
export function pictureRgba(indices, colours, out) {
  const words = new Uint32Array(out.buffer, out.byteOffset, indices.length)
  for (let i = 0; i < indices.length; ++i) words[i] = colours[indices[i]]
  return out
}
