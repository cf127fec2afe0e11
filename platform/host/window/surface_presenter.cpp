#include <cstdint>

#include "platform/host/picture/scaler.h"
#include "platform/host/window/pixel_format.h"
#include "platform/host/window/presenter.h"
#include "platform/host/window/window_layout.h"

namespace platform {
namespace {

class SurfacePresenter final : public Presenter {
 public:
  SurfacePresenter(SDL_Window* window, ScaleSettings scale) : window_(window), scaler_(scale) {}

  void Present(const Picture& picture) override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    // A resized window comes with a new surface, which is drawn whole.
    if (surface != surface_ || surface->w != width_ || surface->h != height_) {
      surface_ = surface;
      width_ = surface->w;
      height_ = surface->h;
      whole_ = true;
    }
    if (picture.serial == drawn_ && !whole_) return;
    const PictureArea area = PictureAreaFor(scaler_.Settings().mode, surface->w, surface->h);
    if (SDL_LockSurface(surface) != 0) return;
    if (whole_) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    uint8_t* origin = static_cast<uint8_t*>(surface->pixels) + area.y * surface->pitch + area.x * 4;
    auto* pixels = reinterpret_cast<uint32_t*>(origin);
    // The surface keeps what it was last given: only the rows whose source
    // rows changed are drawn again and go out again, unless all must.
    Scaler::RowSpan rows{0, area.height};
    if (whole_) scaler_.Draw(picture, Packer(*surface->format), pixels, surface->pitch, area.width, area.height);
    else rows = scaler_.DrawChanges(picture, Packer(*surface->format), pixels, surface->pitch, area.width, area.height);
    SDL_UnlockSurface(surface);
    drawn_ = picture.serial;
    if (whole_) {
      if (SDL_UpdateWindowSurface(window_) == 0) whole_ = false;
    } else if (rows.last > rows.first) {
      const SDL_Rect rect{area.x, area.y + rows.first, area.width, rows.last - rows.first};
      if (SDL_UpdateWindowSurfaceRects(window_, &rect, 1) != 0) whole_ = true;
    }
  }

  void Invalidate() override { whole_ = true; }

  std::optional<WindowPixels> ReadPixels() override {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return std::nullopt;
    WindowPixels out;
    out.width = surface->w;
    out.height = surface->h;
    out.rgb.resize(size_t(out.width) * out.height * 3);
    if (SDL_ConvertPixels(out.width, out.height, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_RGB24, out.rgb.data(), out.width * 3) != 0)
      return std::nullopt;
    return out;
  }

 private:
  SDL_Window* const window_;
  Scaler scaler_;
  SDL_Surface* surface_ = nullptr;
  int width_ = 0, height_ = 0;
  bool whole_ = true;
  int64_t drawn_ = 0;  // the serial of the picture in the surface
};

}  // namespace

std::unique_ptr<Presenter> MakeSurfacePresenter(SDL_Window* window, ScaleSettings scale) {
  // The window system's own image, not an OpenGL texture that a machine
  // without a GPU would draw in software.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  // The scaler blends byte by byte: four 8-bit channels.
  const SDL_PixelFormat* f = surface != nullptr ? surface->format : nullptr;
  if (f == nullptr || f->BytesPerPixel != 4 || f->Rloss != 0 || f->Gloss != 0 || f->Bloss != 0) return nullptr;
  return std::make_unique<SurfacePresenter>(window, scale);
}

}  // namespace platform
