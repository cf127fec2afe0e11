// The CRT look in the browser: the picture at its own size, scaled with the
// look by WebGL2 into a canvas at the canvas's pixel size, with the shader
// the native window draws with (crt.glsl, beside this file), so that both
// show the same pixels.
//
//   const view = await createCrtView(canvas)
//   if (view.supported) view.draw(rgba, width, height)
//   else statusLine(view.reason)
//
// The canvas must not have a 2D context already (a canvas has one kind).

const kShaderUrl = new URL('crt.glsl', import.meta.url)

function unsupported(reason) {
  return { supported: false, reason, draw() {} }
}

function compile(gl, stage, source) {
  const shader = gl.createShader(stage)
  gl.shaderSource(shader, source)
  gl.compileShader(shader)
  if (gl.getShaderParameter(shader, gl.COMPILE_STATUS)) return shader
  const log = gl.getShaderInfoLog(shader)
  gl.deleteShader(shader)
  throw new Error(`the CRT shader does not compile: ${log}`)
}

// The one file holds both stages: the vertex stage is the file with
// VERTEX defined after its version line.
function link(gl, source) {
  const newline = source.indexOf('\n')
  const vertexSource = `${source.slice(0, newline)}\n#define VERTEX 1\n${source.slice(newline + 1)}`
  const program = gl.createProgram()
  const vertex = compile(gl, gl.VERTEX_SHADER, vertexSource)
  const fragment = compile(gl, gl.FRAGMENT_SHADER, source)
  gl.attachShader(program, vertex)
  gl.attachShader(program, fragment)
  gl.linkProgram(program)
  gl.deleteShader(vertex)
  gl.deleteShader(fragment)
  if (gl.getProgramParameter(program, gl.LINK_STATUS)) return program
  const log = gl.getProgramInfoLog(program)
  gl.deleteProgram(program)
  throw new Error(`the CRT shader does not link: ${log}`)
}

// Resolves to { supported, reason, draw }. draw(rgba, width, height, options)
// takes the picture at its own size (a Uint8ClampedArray of RGBA, 320x200 or
// 720x400) and fills the canvas: the picture over all of it, or at
// options.place ({ x, y, width, height } in canvas pixels from the top left,
// black around it); options.mode 'sharp' (the default) or 'nearest' (also
// integer mode's place); options.crt false draws the picture without the
// look. As natively, the look is drawn only where the picture is at least
// three times its own size.
export async function createCrtView(canvas) {
  if (typeof WebGL2RenderingContext === 'undefined') return unsupported('this browser has no WebGL2')
  const gl = canvas.getContext('webgl2', {
    alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
  })
  if (!gl) return unsupported('WebGL2 is turned off or has no graphics driver here')
  let source
  try {
    const response = await fetch(kShaderUrl)
    if (!response.ok) throw new Error(`HTTP ${response.status}`)
    source = await response.text()
  } catch (error) {
    return unsupported(`cannot load crt.glsl: ${error.message}`)
  }
  let program
  try {
    program = link(gl, source)
  } catch (error) {
    return unsupported(error.message)
  }
  const uniform = (name) => gl.getUniformLocation(program, name)
  const place = uniform('place'), outputHeight = uniform('outputHeight'), mode = uniform('mode'), crt = uniform('crt')
  gl.useProgram(program)
  gl.uniform1i(uniform('picture'), 0)
  const texture = gl.createTexture()
  gl.activeTexture(gl.TEXTURE0)
  gl.bindTexture(gl.TEXTURE_2D, texture)
  // Integer texels are only ever fetched whole.
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST)
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST)
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE)
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE)
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4)
  let textureWidth = 0, textureHeight = 0

  function draw(rgba, width, height, options = {}) {
    const bytes = new Uint8Array(rgba.buffer, rgba.byteOffset, width * height * 4)
    gl.useProgram(program)
    gl.bindTexture(gl.TEXTURE_2D, texture)
    if (width !== textureWidth || height !== textureHeight) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8UI, width, height, 0, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE, bytes)
      textureWidth = width
      textureHeight = height
    } else {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE, bytes)
    }
    const at = options.place ?? { x: 0, y: 0, width: canvas.width, height: canvas.height }
    gl.viewport(0, 0, canvas.width, canvas.height)
    gl.uniform4i(place, at.x, at.y, at.width, at.height)
    gl.uniform1i(outputHeight, canvas.height)
    gl.uniform1i(mode, options.mode === 'nearest' ? 1 : 0)
    gl.uniform1i(crt, options.crt === false ? 0 : 1)
    gl.drawArrays(gl.TRIANGLES, 0, 3)
  }

  return { supported: true, reason: '', draw }
}
