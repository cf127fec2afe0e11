#version 300 es
// The picture scaled with the CRT look on a GPU: the window's OpenGL
// presenter and the page's WebGL2 view draw with this one file. Each output
// pixel is worked out in the processor scaler's own integer steps
// (scaler.h: the taps of sharp and nearest, the blends over 256, the
// stripes' factors, the sum saturating at 255), so that both give the same
// pixels; only the scanlines' light is taken from a float cosine here.
//
// Both stages are in this file: a host compiles it once as it is (the
// fragment stage) and once with "#define VERTEX" put after the first line.
// A desktop OpenGL host puts "#version 330 core" in place of the first line.
precision highp float;
precision highp int;

#ifdef VERTEX

// One triangle that covers the whole viewport; no vertex data.
void main() {
  vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
  gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}

#else

precision highp usampler2D;

// The picture at its own size (320x200 or 720x400), RGBA8UI.
uniform usampler2D picture;
// Where the picture goes, in output pixels from the top left: x, y, width,
// height (all of the output, or integer mode's rectangle inside its bars).
uniform ivec4 place;
// The output's height, to count rows from the top.
uniform int outputHeight;
// 0: sharp; 1: nearest (integer mode's rectangle is drawn by nearest pixel).
uniform int mode;
// The CRT look asked for; drawn only where the picture is large enough.
uniform bool crt;

out vec4 colour;

// The CRT's shape, as the scaler has it: 400 lines, 70 % of the light
// between two lines, the stripe's own colour whole and the other two at
// 85 %, everything brightened by 1.2.
const int kLines = 400;
const float kScanlineDepth = 0.30;
const float kStripeOthers = 0.85;
const float kBrightening = 1.2;
const float kPi = 3.14159265358979323846;

// An area pixel along an axis: source pixels first and second, and second's
// weight of 256.
struct Tap {
  int first, second, weight;
};

// Nearest: floor((i + 1/2) * source / area).
Tap NearestTap(int source, int area, int i) {
  int s = (2 * i + 1) * source / (2 * area);
  return Tap(s, s, 0);
}

// Sharp: the largest whole multiple p that fits, then linear at the pixel's
// centre, clamped at the ends.
Tap SharpTap(int source, int area, int i) {
  int p = max(1, area / source);
  int prescaled = p * source;
  int den = 2 * area;
  int num = (2 * i + 1) * prescaled - area;
  int at = 0, rest = 0;
  if (num > 0) {
    at = num / den;
    rest = num - at * den;
  }
  if (at >= prescaled - 1) {
    at = prescaled - 1;
    rest = 0;
  }
  int first = at / p, second = (at + 1) / p;
  int weight = (rest * 256 + den / 2) / den;
  if (rest == 0 || first == second || weight == 0) return Tap(first, first, 0);
  if (weight >= 256) return Tap(second, second, 0);
  return Tap(first, second, weight);
}

Tap AxisTap(int source, int area, int i) {
  // (WebGL takes no ?: between structures.)
  if (mode == 0) return SharpTap(source, area, i);
  return NearestTap(source, area, i);
}

// One source row scaled across at a column's tap.
uvec3 Across(Tap column, int row) {
  uvec3 a = texelFetch(picture, ivec2(column.first, row), 0).rgb;
  if (column.weight == 0) return a;
  uvec3 b = texelFetch(picture, ivec2(column.second, row), 0).rgb;
  return (a * uint(256 - column.weight) + b * uint(column.weight)) >> 8u;
}

// Row y's light of 256 among `height` rows: the mean of four samples across
// the row, each 1 - depth * cos^2 of its place on its line.
uint ScanlineGain(int y, int height) {
  float light = 0.0;
  for (int k = 0; k < 4; ++k) {
    // The sample's line is (8y + 2k + 1) * 50 / height; only its fraction counts.
    int line = (8 * y + 2 * k + 1) * (kLines / 8);
    float c = cos(kPi * float(line % height) / float(height));
    light += 1.0 - kScanlineDepth * c * c;
  }
  return uint(floor(256.0 * light / 4.0 + 0.5));
}

void main() {
  ivec2 source = textureSize(picture, 0);
  ivec2 at = ivec2(int(gl_FragCoord.x), outputHeight - 1 - int(gl_FragCoord.y)) - place.xy;
  if (at.x < 0 || at.y < 0 || at.x >= place.z || at.y >= place.w) {
    colour = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  Tap column = AxisTap(source.x, place.z, at.x);
  Tap row = AxisTap(source.y, place.w, at.y);
  uvec3 a = Across(column, row.first);
  uvec3 b = row.weight == 0 ? a : Across(column, row.second);
  uvec3 rgb;
  if (!crt || place.z < 3 * source.x || place.w < 3 * source.y) {
    rgb = (a * uint(256 - row.weight) + b * uint(row.weight)) >> 8u;
  } else {
    uint gain = ScanlineGain(at.y, place.w);
    uint wa = uint(256 - row.weight) * gain >> 8u;
    uint wb = uint(row.weight) * gain >> 8u;
    // Column x is stripe x % 3: red, green or blue.
    uvec3 factor = uvec3(uint(floor(256.0 * kBrightening * kStripeOthers + 0.5)));
    factor[at.x % 3] = uint(floor(256.0 * kBrightening + 0.5));
    uvec3 fa = wa * factor >> 8u, fb = wb * factor >> 8u;
    rgb = min((a * fa >> 8u) + (b * fb >> 8u), uvec3(255u));
  }
  colour = vec4(vec3(rgb) / 255.0, 1.0);
}

#endif
