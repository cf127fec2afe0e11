#include <SDL_opengl.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/host/picture/picture_drawer.h"
#include "platform/host/window/pixel_format.h"
#include "platform/host/window/presenter.h"
#include "platform/host/window/window_layout.h"
#include "platform/host/picture/text_render.h"

namespace platform {
namespace {

// Whether the renderer draws on the processor after all: SDL's software
// renderer, or OpenGL in a software rasteriser, as on a machine without a GPU.
bool DrawsInSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;  // opengl, opengles2
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const char* name = getString != nullptr ? reinterpret_cast<const char*>(getString(GL_RENDERER)) : nullptr;
  if (name == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(name, software) != nullptr) return true;
  return false;
}

// An SDL object owned alone: released with its own function, moved but
// never copied.
template <auto Release>
struct Releaser {
  template <class T>
  void operator()(T* object) const {
    Release(object);
  }
};
template <class T, auto Release>
using Owned = std::unique_ptr<T, Releaser<Release>>;

class RendererPresenter final : public Presenter {
 public:
  bool Open(SDL_Window* window, bool vsync, bool gpuOnly, std::string& error) {
    renderer_.reset(SDL_CreateRenderer(window, -1, vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
    if (renderer_ == nullptr) {
      error = std::string("cannot draw into the window: ") + SDL_GetError();
      return false;
    }
    if (gpuOnly && DrawsInSoftware(renderer_.get())) {
      error = "the renderer draws in software";
      return false;
    }
    format_.reset(SDL_AllocFormat(kFormat));
    graphics_.reset(
        SDL_CreateTexture(renderer_.get(), kFormat, SDL_TEXTUREACCESS_STREAMING, kGraphicsWidth, kGraphicsHeight));
    text_.reset(
        SDL_CreateTexture(renderer_.get(), kFormat, SDL_TEXTUREACCESS_STREAMING, kTextPixelWidth, kTextPixelHeight));
    if (format_ == nullptr || graphics_ == nullptr || text_ == nullptr) {
      error = std::string("cannot make the picture textures: ") + SDL_GetError();
      return false;
    }
    return true;
  }

  // Every retrace presents, so that --vsync's presents keep the display's pace.
  void Present(const Picture& picture) override {
    graphicsShown_ = picture.mode == kModeGraphics;
    if (picture.serial != uploaded_ || stale_) Upload(picture);
    stale_ = false;
    Draw();
    SDL_RenderPresent(renderer_.get());
  }

  // The window is drawn whole at every present; only textures that a lost
  // device took along need the picture again.
  void Invalidate() override { stale_ = true; }

  std::optional<WindowPixels> ReadPixels() override {
    // What a present leaves in the back buffer is undefined: draw it again.
    Draw();
    WindowPixels out;
    SDL_GetRendererOutputSize(renderer_.get(), &out.width, &out.height);
    out.rgb.resize(size_t(out.width) * out.height * 3);
    if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB24, out.rgb.data(), out.width * 3) != 0)
      return std::nullopt;
    return out;
  }

 private:
  static constexpr Uint32 kFormat = SDL_PIXELFORMAT_ARGB8888;

  SDL_Texture* Current() const { return graphicsShown_ ? graphics_.get() : text_.get(); }

  // The picture at its own size; the renderer scales it by nearest pixel.
  void Upload(const Picture& picture) {
    SDL_Texture* texture = Current();
    int width = 0, height = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    drawer_.Draw(picture, Packer(*format_), static_cast<uint32_t*>(pixels), pitch, width, height);
    SDL_UnlockTexture(texture);
    uploaded_ = picture.serial;
  }

  void Draw() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    const PictureArea area = FitFourByThree(width, height);
    const SDL_Rect target{area.x, area.y, area.width, area.height};
    SDL_RenderCopy(renderer_.get(), Current(), nullptr, &target);
  }

  // Released in the reverse order: the textures before their renderer.
  Owned<SDL_Renderer, SDL_DestroyRenderer> renderer_;
  Owned<SDL_PixelFormat, SDL_FreeFormat> format_;
  Owned<SDL_Texture, SDL_DestroyTexture> graphics_;
  Owned<SDL_Texture, SDL_DestroyTexture> text_;
  PictureDrawer drawer_;
  bool graphicsShown_ = false;
  int64_t uploaded_ = 0;  // the serial of the picture in the textures
  bool stale_ = true;
};

}  // namespace

std::unique_ptr<Presenter> MakeRendererPresenter(SDL_Window* window, bool vsync, bool gpuOnly, std::string& error) {
  auto presenter = std::make_unique<RendererPresenter>();
  if (!presenter->Open(window, vsync, gpuOnly, error)) return nullptr;
  return presenter;
}

}  // namespace platform
