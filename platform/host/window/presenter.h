// How a retrace's picture reaches the window, chosen when the window opens:
// - with the CRT look on a GPU, the CRT shader: the picture goes up as a
//   small texture and one shader (platform/host/picture/crt.glsl, the page's
//   too) scales it with the look, pixel for pixel as the scaler would;
// - an SDL renderer where it draws on a GPU: the picture goes up as a small
//   texture and the GPU scales it (sharp: by nearest pixel to a whole
//   multiple, then linearly), which costs the processor the least at any
//   window size, and only its present can wait for the display's refresh
//   (--vsync); with the CRT look where the shader cannot run, the processor
//   draws the picture at the window's size (scaler.h) and the GPU only
//   shows it;
// - the window surface where the renderer would draw in software (no GPU,
//   Xvfb): the picture is scaled here, by nearest pixel, straight into the
//   window's shared-memory image (XShm on X11), which the window system
//   copies out. That costs a small share of what a software OpenGL
//   rasteriser spends scaling the whole window every retrace (the CRT
//   shader in Mesa's llvmpipe too: some 30 times the scaler's processor
//   time); --vsync then holds the presents to the display's refresh rate.
//   The renderer, whatever it draws with, also stands in where the window
//   has no surface of 32-bit pixels.
// Each leaves an unchanged picture where it is: nothing is converted or
// uploaded again, and the surface is not even sent again.
#pragma once
#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/host/picture/scale_mode.h"
#include "platform/host/window/window_frontend.h"
#include "platform/machine/picture.h"

namespace platform {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows the picture in its mode's place (window_layout.h) between black
  // bars; one with the serial of the last present is not drawn again.
  virtual void Present(const Picture& picture) = 0;
  // The window was uncovered or lost its textures: the next present draws
  // everything again.
  virtual void Invalidate() = 0;
  // What the window shows after the last present, as RGB.
  virtual std::optional<WindowPixels> ReadPixels() = 0;
};

// Nothing when the window has no surface of 4 bytes per pixel.
std::unique_ptr<Presenter> MakeSurfacePresenter(SDL_Window* window, ScaleSettings scale);
// On failure returns nothing and says why in `error`; with `gpuOnly` also
// when the renderer would draw in software.
std::unique_ptr<Presenter> MakeRendererPresenter(SDL_Window* window, bool vsync, bool gpuOnly, ScaleSettings scale,
                                                 std::string& error);
// With the CRT look: the picture goes up at its own size and the CRT shader
// (platform/host/picture/crt.glsl) draws it at the window's size, in an
// OpenGL context of its own on a window made with SDL_WINDOW_OPENGL. On
// failure returns nothing and says why in `error`; with `gpuOnly` also when
// OpenGL draws in software.
std::unique_ptr<Presenter> MakeShaderPresenter(SDL_Window* window, bool vsync, bool gpuOnly, ScaleSettings scale,
                                               std::string& error);

// Whether an OpenGL renderer's name (GL_RENDERER) is a rasteriser on the processor.
bool IsSoftwareRasteriser(const char* glRenderer);

}  // namespace platform
