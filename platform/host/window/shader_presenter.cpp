#include <SDL.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Only the types and names: every function comes from SDL_GL_GetProcAddress.
// Where there are no OpenGL ES headers (MinGW), desktop OpenGL's core
// profile names the same types and values.
#if __has_include(<GLES3/gl3.h>)
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>
#else
#include <GL/glcorearb.h>
#endif

#include "crt_glsl.h"  // generated from platform/host/picture/crt.glsl
#include "platform/host/picture/scaler.h"
#include "platform/host/window/presenter.h"
#include "platform/host/window/window_layout.h"

namespace platform {
namespace {

// The OpenGL functions the presenter calls, the same in OpenGL ES 3.0 and
// desktop OpenGL 3.3.
#define TESSARINE_GL_FUNCTIONS(F)                    \
  F(PFNGLGETSTRINGPROC, GetString)                   \
  F(PFNGLCREATESHADERPROC, CreateShader)             \
  F(PFNGLSHADERSOURCEPROC, ShaderSource)             \
  F(PFNGLCOMPILESHADERPROC, CompileShader)           \
  F(PFNGLGETSHADERIVPROC, GetShaderiv)               \
  F(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)     \
  F(PFNGLDELETESHADERPROC, DeleteShader)             \
  F(PFNGLCREATEPROGRAMPROC, CreateProgram)           \
  F(PFNGLATTACHSHADERPROC, AttachShader)             \
  F(PFNGLLINKPROGRAMPROC, LinkProgram)               \
  F(PFNGLGETPROGRAMIVPROC, GetProgramiv)             \
  F(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)   \
  F(PFNGLDELETEPROGRAMPROC, DeleteProgram)           \
  F(PFNGLUSEPROGRAMPROC, UseProgram)                 \
  F(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) \
  F(PFNGLUNIFORM1IPROC, Uniform1i)                   \
  F(PFNGLUNIFORM4IPROC, Uniform4i)                   \
  F(PFNGLGENTEXTURESPROC, GenTextures)               \
  F(PFNGLDELETETEXTURESPROC, DeleteTextures)         \
  F(PFNGLBINDTEXTUREPROC, BindTexture)               \
  F(PFNGLACTIVETEXTUREPROC, ActiveTexture)           \
  F(PFNGLTEXPARAMETERIPROC, TexParameteri)           \
  F(PFNGLTEXIMAGE2DPROC, TexImage2D)                 \
  F(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)           \
  F(PFNGLPIXELSTOREIPROC, PixelStorei)               \
  F(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)       \
  F(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) \
  F(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)       \
  F(PFNGLVIEWPORTPROC, Viewport)                     \
  F(PFNGLDRAWARRAYSPROC, DrawArrays)                 \
  F(PFNGLREADPIXELSPROC, ReadPixels)

// The function list is expanded twice, once into members and once into their loading, so a new
// entry in the list gets both.
struct Gl {
#define TESSARINE_GL_MEMBER(type, name) type name = nullptr;
  TESSARINE_GL_FUNCTIONS(TESSARINE_GL_MEMBER)
#undef TESSARINE_GL_MEMBER

  bool Load() {
    // A missing function does not end the loading; it only turns the result false. A context must
    // be current before the addresses are asked for.
    bool all = true;
#define TESSARINE_GL_LOAD(type, name)                               \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
  all = all && name != nullptr;
    TESSARINE_GL_FUNCTIONS(TESSARINE_GL_LOAD)
#undef TESSARINE_GL_LOAD
    return all;
  }
};

// The contexts tried, in order: OpenGL ES 3.0 takes the shader as the page
// does; desktop OpenGL 3.3 takes it with its own version line.
struct ContextKind {
  int profile, major, minor;
  const char* version;  // the shader's first line
};
constexpr ContextKind kContexts[] = {
    {SDL_GL_CONTEXT_PROFILE_ES, 3, 0, "#version 300 es"},
    {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, "#version 330 core"},
};

// The shader's source for one stage: its version line as the context takes
// it, and for the vertex stage the define that selects it.
std::string StageSource(const char* version, bool vertex) {
  // GLSL wants the version line ahead of everything but comments and blank space, so the source's
  // own first line is cut off and the context's put in its place, with the define after it.
  // Without a line break, npos + 1 wraps to 0 and the whole source stays.
  const std::string source = kCrtShaderSource;
  const size_t firstLine = source.find('\n');
  return std::string(version) + "\n" + (vertex ? "#define VERTEX 1\n" : "") + source.substr(firstLine + 1);
}

// RGBA bytes in memory, as the texture takes them.
uint32_t PackRgba(Rgb8 c) {
  // The order in memory must be red, green, blue, alpha on either kind of machine. Red 12h, green
  // 34h, blue 56h become FF563412h on a little-endian one, stored as 12 34 56 FF.
  const uint32_t bytes[4] = {c.red, c.green, c.blue, 0xFF};
  if constexpr (std::endian::native == std::endian::little)
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
  else return bytes[3] | bytes[2] << 8 | bytes[1] << 16 | bytes[0] << 24;
}

// Owns the context and the OpenGL objects but not the window, which must outlive it: the front end
// resets its presenter before it destroys the window.
class ShaderPresenter final : public Presenter {
 public:
  ShaderPresenter(SDL_Window* window, ScaleSettings scale)
      : window_(window), settings_(scale), native_({ScaleMode::Nearest, false}) {}
  ~ShaderPresenter() override {
    // Without a context there is nothing to delete and no OpenGL call may be made. The objects go
    // before the context they belong to.
    if (context_ == nullptr) return;
    if (program_ != 0) gl_.DeleteProgram(program_);
    if (texture_ != 0) gl_.DeleteTextures(1, &texture_);
    if (vertexArray_ != 0) gl_.DeleteVertexArrays(1, &vertexArray_);
    SDL_GL_DeleteContext(context_);
  }

  // Leaves a current context and returns true, or leaves none and returns false with the last
  // failure in `error`. After success `error` may still hold the message of a first kind that
  // failed.
  bool Open(bool vsync, bool gpuOnly, std::string& error) {
    for (const ContextKind& kind : kContexts) {
      // Attributes set for the previous kind, or by earlier code, must not leak into this one.
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, kind.profile);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kind.major);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kind.minor);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      context_ = SDL_GL_CreateContext(window_);
      if (context_ == nullptr) {
        error = std::string("cannot make an OpenGL context: ") + SDL_GetError();
        continue;
      }
      if (Prepare(kind, gpuOnly, error)) break;
      // Prepare fails only before it keeps a program, texture or vertex array, so the context is
      // all there is to undo.
      SDL_GL_DeleteContext(context_);
      context_ = nullptr;
      // Software drawing ends the search, while other failures go on to the next kind.
      if (error == kInSoftware) break;
    }
    // What a renderer made after a failure here asks for itself.
    SDL_GL_ResetAttributes();
    if (context_ == nullptr) return false;
    // The result is not checked: where the swaps do not wait, the front end's HoldToRefreshRate
    // keeps the pace.
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);
    return true;
  }

  // Every retrace shown presents; with --vsync the swap waits for the display's refresh.
  void Present(const Picture& picture) override {
    // The serial alone would not do for the first picture, as it might equal the initial 0;
    // `stale_` starts true and forces that upload.
    if (picture.serial != uploaded_ || stale_) Upload(picture);
    stale_ = false;
    Draw();
    SDL_GL_SwapWindow(window_);
  }

  void Invalidate() override { stale_ = true; }

  std::optional<WindowPixels> ReadPixels() override {
    // What a swap leaves in the back buffer is undefined: draw it again.
    const Size size = Draw();
    // Widened to size_t before multiplying, so that a large window does not overflow int.
    std::vector<uint8_t> rgba(size_t(size.width) * size.height * 4);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl_.ReadPixels(0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    WindowPixels out;
    out.width = size.width;
    out.height = size.height;
    out.rgb.resize(size_t(size.width) * size.height * 3);
    // OpenGL's rows run from the bottom.
    for (int y = 0; y < size.height; ++y) {
      // With 960 rows, output row 0 comes from row 959 of what was read. The copy takes three of
      // each four bytes and drops the alpha.
      const uint8_t* in = &rgba[size_t(size.height - 1 - y) * size.width * 4];
      uint8_t* to = &out.rgb[size_t(y) * size.width * 3];
      for (int x = 0; x < size.width; ++x) std::memcpy(to + 3 * x, in + 4 * x, 3);
    }
    return out;
  }

 private:
  // Open compares the error with this text to tell this refusal from the other failures.
  static constexpr const char* kInSoftware = "OpenGL draws in software here";

  struct Size {
    int width, height;
  };

  bool Prepare(const ContextKind& kind, bool gpuOnly, std::string& error) {
    // Loaded anew for each context, since on some platforms the addresses belong to the context
    // they were asked in.
    if (!gl_.Load()) {
      error = "the OpenGL context lacks functions the CRT shader needs";
      return false;
    }
    const char* renderer = reinterpret_cast<const char*>(gl_.GetString(GL_RENDERER));
    if (gpuOnly && IsSoftwareRasteriser(renderer)) {
      error = kInSoftware;
      return false;
    }
    program_ = Link(kind.version, error);
    if (program_ == 0) return false;
    // Uniform calls act on the program in use, so this comes before them.
    gl_.UseProgram(program_);
    // Texture unit 0, the one made active below when the texture is bound.
    gl_.Uniform1i(gl_.GetUniformLocation(program_, "picture"), 0);
    // These two locations are kept because Draw sets their values each time; mode and crt come
    // from constant settings and are set once.
    place_ = gl_.GetUniformLocation(program_, "place");
    outputHeight_ = gl_.GetUniformLocation(program_, "outputHeight");
    gl_.Uniform1i(gl_.GetUniformLocation(program_, "mode"), settings_.mode == ScaleMode::Sharp ? 0 : 1);
    gl_.Uniform1i(gl_.GetUniformLocation(program_, "crt"), settings_.crt ? 1 : 0);
    // The core profile refuses to draw without a bound vertex array, even though no vertex
    // attributes are used.
    gl_.GenVertexArrays(1, &vertexArray_);
    gl_.BindVertexArray(vertexArray_);
    gl_.GenTextures(1, &texture_);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, texture_);
    // Integer texels are only ever fetched whole.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return true;
  }

  // Returns a shader the caller must delete, or 0 with the compiler's log in `error`; a failed
  // shader is deleted here.
  GLuint Compile(GLenum stage, const std::string& source, std::string& error) {
    const GLuint shader = gl_.CreateShader(stage);
    const char* text = source.c_str();
    gl_.ShaderSource(shader, 1, &text, nullptr);
    gl_.CompileShader(shader);
    GLint ok = 0;
    gl_.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[1024] = {};
    gl_.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string("the CRT shader does not compile: ") + log;
    gl_.DeleteShader(shader);
    return 0;
  }

  GLuint Link(const char* version, std::string& error) {
    const GLuint vertex = Compile(GL_VERTEX_SHADER, StageSource(version, true), error);
    if (vertex == 0) return 0;
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, StageSource(version, false), error);
    if (fragment == 0) {
      gl_.DeleteShader(vertex);
      return 0;
    }
    const GLuint program = gl_.CreateProgram();
    gl_.AttachShader(program, vertex);
    gl_.AttachShader(program, fragment);
    gl_.LinkProgram(program);
    // An attached shader is only marked for deletion: it lives until the program goes, so nothing
    // has to remember it.
    gl_.DeleteShader(vertex);
    gl_.DeleteShader(fragment);
    GLint ok = 0;
    gl_.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[1024] = {};
    gl_.GetProgramInfoLog(program, sizeof log, nullptr, log);
    error = std::string("the CRT shader does not link: ") + log;
    gl_.DeleteProgram(program);
    return 0;
  }

  // The picture at its own size, as RGBA; the shader scales it.
  void Upload(const Picture& picture) {
    const PictureSize size = NativeSize(picture);
    rgba_.resize(size_t(size.width) * size.height);
    // Target and picture have the same size, so nothing is scaled here. The pitch is in bytes: 320
    // pixels make 1280.
    native_.Draw(picture, PackRgba, rgba_.data(), size.width * 4, size.width, size.height);
    // New storage only when the size changes. The kept size starts at 0 by 0, so the first upload
    // allocates.
    if (size.width != textureWidth_ || size.height != textureHeight_) {
      gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, size.width, size.height, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE,
                     rgba_.data());
      textureWidth_ = size.width;
      textureHeight_ = size.height;
    } else {
      gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width, size.height, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE,
                        rgba_.data());
    }
    uploaded_ = picture.serial;
  }

  // The whole drawable: the mode's place in it, bars black.
  Size Draw() {
    Size size{0, 0};
    // Asked at every draw, so a resize needs no event of its own. The size is in pixels, which on
    // a high-density display can exceed the window's units.
    SDL_GL_GetDrawableSize(window_, &size.width, &size.height);
    // Before the first picture: all bars.
    PictureArea place{0, 0, 0, 0};
    if (textureWidth_ > 0) place = ShownPicture(settings_.mode, textureWidth_, textureHeight_, size.width, size.height);
    gl_.Viewport(0, 0, size.width, size.height);
    gl_.Uniform4i(place_, place.x, place.y, place.width, place.height);
    gl_.Uniform1i(outputHeight_, size.height);
    // Three vertices without any vertex data: their positions have to come from the shader.
    gl_.DrawArrays(GL_TRIANGLES, 0, 3);
    return size;
  }

  SDL_Window* const window_;
  const ScaleSettings settings_;
  SDL_GLContext context_ = nullptr;
  Gl gl_;
  GLuint program_ = 0, texture_ = 0, vertexArray_ = 0;
  // OpenGL ignores a uniform set at location -1, so a name the linked shader lacks does no harm.
  GLint place_ = -1, outputHeight_ = -1;
  Scaler native_;  // the picture at its own size
  // Kept between uploads so that its memory is used again.
  std::vector<uint32_t> rgba_;
  int textureWidth_ = 0, textureHeight_ = 0;
  int64_t uploaded_ = 0;  // the serial of the picture in the texture
  bool stale_ = true;
};

}  // namespace

std::unique_ptr<Presenter> MakeShaderPresenter(SDL_Window* window, bool vsync, bool gpuOnly, ScaleSettings scale,
                                               std::string& error) {
  // Made first and opened after, so that a failure can come back as null with `error` set; the
  // window remains for the caller to try another presenter.
  auto presenter = std::make_unique<ShaderPresenter>(window, scale);
  if (!presenter->Open(vsync, gpuOnly, error)) return nullptr;
  return presenter;
}

}  // namespace platform
