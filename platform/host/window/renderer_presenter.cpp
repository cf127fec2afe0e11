#include <SDL_opengl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/host/picture/scaler.h"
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
  return getString != nullptr && IsSoftwareRasteriser(reinterpret_cast<const char*>(getString(GL_RENDERER)));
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
  explicit RendererPresenter(ScaleSettings scale)
      : settings_(scale), native_({ScaleMode::Nearest, false}), crt_(scale) {}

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
    SDL_SetTextureScaleMode(graphics_.get(), SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(text_.get(), SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(graphics_.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureBlendMode(text_.get(), SDL_BLENDMODE_NONE);
    // Sharp needs a texture to draw the whole multiple into.
    if (settings_.mode == ScaleMode::Sharp && !settings_.crt && !SDL_RenderTargetSupported(renderer_.get()))
      settings_.mode = ScaleMode::Nearest;
    return true;
  }

  // Every retrace shown presents; with --vsync the present waits for the display's refresh.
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

  // The picture at its own size; the GPU scales it. With the CRT look, the
  // picture at the area's size, drawn here.
  void Upload(const Picture& picture) {
    if (settings_.crt) {
      const PictureArea area = OutputArea();
      if (!crtTexture_ || area.width != crtWidth_ || area.height != crtHeight_) {
        crtTexture_.reset(SDL_CreateTexture(renderer_.get(), kFormat, SDL_TEXTUREACCESS_STREAMING, area.width,
                                            std::max(area.height, 1)));
        if (!crtTexture_) return;
        SDL_SetTextureBlendMode(crtTexture_.get(), SDL_BLENDMODE_NONE);
        crtWidth_ = area.width;
        crtHeight_ = area.height;
      }
      LockAndDraw(crtTexture_.get(), crt_, picture, area.width, area.height);
      uploaded_ = picture.serial;
      return;
    }
    SDL_Texture* texture = Current();
    int width = 0, height = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
    LockAndDraw(texture, native_, picture, width, height);
    uploaded_ = picture.serial;
  }

  void LockAndDraw(SDL_Texture* texture, Scaler& scaler, const Picture& picture, int width, int height) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    scaler.Draw(picture, Packer(*format_), static_cast<uint32_t*>(pixels), pitch, width, height);
    SDL_UnlockTexture(texture);
  }

  PictureArea OutputArea() {
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &width, &height);
    return PictureAreaFor(settings_.mode, width, height);
  }

  void Draw() {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    const PictureArea area = OutputArea();
    if (settings_.crt) {
      // A window resized since the upload waits for the next one.
      if (crtTexture_ && area.width == crtWidth_ && area.height == crtHeight_) {
        const SDL_Rect target{area.x, area.y, area.width, area.height};
        SDL_RenderCopy(renderer_.get(), crtTexture_.get(), nullptr, &target);
      } else {
        stale_ = true;
      }
      return;
    }
    int width = 0, height = 0;
    SDL_QueryTexture(Current(), nullptr, nullptr, &width, &height);
    const ScaledRect place = PlacePicture(settings_.mode, width, height, area.width, area.height);
    const SDL_Rect target{area.x + place.x, area.y + place.y, place.width, place.height};
    if (settings_.mode != ScaleMode::Sharp) {
      SDL_RenderCopy(renderer_.get(), Current(), nullptr, &target);
      return;
    }
    // Sharp: by nearest pixel to the largest whole multiple that fits, then
    // linearly to the area.
    const int across = std::max(1, area.width / width), down = std::max(1, area.height / height);
    if (!prescaled_ || prescaledWidth_ != width * across || prescaledHeight_ != height * down) {
      prescaled_.reset(
          SDL_CreateTexture(renderer_.get(), kFormat, SDL_TEXTUREACCESS_TARGET, width * across, height * down));
      if (!prescaled_) {
        SDL_RenderCopy(renderer_.get(), Current(), nullptr, &target);
        return;
      }
      SDL_SetTextureScaleMode(prescaled_.get(), SDL_ScaleModeLinear);
      SDL_SetTextureBlendMode(prescaled_.get(), SDL_BLENDMODE_NONE);
      prescaledWidth_ = width * across;
      prescaledHeight_ = height * down;
    }
    SDL_SetRenderTarget(renderer_.get(), prescaled_.get());
    SDL_RenderCopy(renderer_.get(), Current(), nullptr, nullptr);
    SDL_SetRenderTarget(renderer_.get(), nullptr);
    SDL_RenderCopy(renderer_.get(), prescaled_.get(), nullptr, &target);
  }

  // Released in the reverse order: the textures before their renderer.
  Owned<SDL_Renderer, SDL_DestroyRenderer> renderer_;
  Owned<SDL_PixelFormat, SDL_FreeFormat> format_;
  Owned<SDL_Texture, SDL_DestroyTexture> graphics_;
  Owned<SDL_Texture, SDL_DestroyTexture> text_;
  Owned<SDL_Texture, SDL_DestroyTexture> prescaled_;   // sharp: the whole multiple
  Owned<SDL_Texture, SDL_DestroyTexture> crtTexture_;  // the CRT look at the area's size
  ScaleSettings settings_;
  Scaler native_;  // the picture at its own size
  Scaler crt_;
  int prescaledWidth_ = 0, prescaledHeight_ = 0, crtWidth_ = 0, crtHeight_ = 0;
  bool graphicsShown_ = false;
  int64_t uploaded_ = 0;  // the serial of the picture in the textures
  bool stale_ = true;
};

}  // namespace

bool IsSoftwareRasteriser(const char* glRenderer) {
  if (glRenderer == nullptr) return false;
  for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (std::strstr(glRenderer, software) != nullptr) return true;
  return false;
}

std::unique_ptr<Presenter> MakeRendererPresenter(SDL_Window* window, bool vsync, bool gpuOnly, ScaleSettings scale,
                                                 std::string& error) {
  auto presenter = std::make_unique<RendererPresenter>(scale);
  if (!presenter->Open(window, vsync, gpuOnly, error)) return nullptr;
  return presenter;
}

}  // namespace platform
