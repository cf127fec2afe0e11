#include "platform/host/record/capture.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <thread>

#include "platform/host/picture/png_writer.h"
#include "platform/host/picture/cp437.h"
#include "platform/host/picture/palette.h"
#include "platform/host/picture/text_render.h"
#include "platform/host/quoted.h"
#include "platform/os/system.h"

namespace platform {
namespace {

// Past this many, more encoders only contend for the backlog.
constexpr unsigned kMostWriters = 8;

constexpr const char* kHeader = "tick,mode,effect,effect_frame,file\n";

// A name the capture itself writes: frames.csv, audio.wav, or a tick's picture.
bool IsCaptureName(const std::string& name) {
  if (name == "frames.csv" || name == "audio.wav") return true;
  const size_t dot = name.find('.');
  if (dot < 6 || dot == std::string::npos) return false;
  const std::string kind = name.substr(dot);
  return (kind == ".png" || kind == ".txt") && name.find_first_not_of("0123456789") == dot;
}

// A capture never mixes with older files: the folder must be empty, or hold
// an earlier capture and nothing else, which is then removed whole. Only
// plain files of the user's own are an earlier capture's: a link, a folder
// or another user's file under a capture's name is kept, and the run refused.
bool ClearEarlierCapture(const os::Folder& folder, std::string& error) {
  const std::string& dir = folder.Path();
  std::vector<os::Entry> entries;
  if (!folder.List(entries)) {
    error = "cannot read the capture folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  std::vector<std::string> earlier;
  bool sawList = false, haveList = false;
  for (const os::Entry& entry : entries) {
    os::Folder::Look look;
    if (!entry.file || !IsCaptureName(entry.name)) {
      error = "the capture folder " + dir + " holds " + Quoted(entry.name) +
              ", which is no capture's; give an empty folder, or one with only an earlier capture";
      return false;
    }
    if (!folder.LookAt(entry.name, look) || look.others) {
      error = "the capture folder " + dir + " holds " + Quoted(entry.name) +
              ", another user's file, which is not removed; give an empty folder, or one with only an earlier "
              "capture of yours";
      return false;
    }
    if (entry.name == "frames.csv") {
      sawList = true;
      const int fd = folder.OpenForReading("frames.csv");
      char first[64] = {};
      haveList = fd >= 0 && os::Read(fd, first, std::strlen(kHeader)) == static_cast<long>(std::strlen(kHeader)) &&
                 std::strcmp(first, kHeader) == 0;
      if (fd >= 0) os::Close(fd);
      continue;
    }
    earlier.push_back(entry.name);
  }
  if (!haveList && (sawList || !earlier.empty())) {
    error = "the capture folder " + dir +
            " holds files of a capture's names but no capture's frames.csv; give an empty folder, or one with only an "
            "earlier capture";
    return false;
  }
  // The list goes first, then the sound, then the pictures: a removal cut
  // short leaves pictures that nothing claims, never a list that names more
  // than is there.
  std::stable_partition(earlier.begin(), earlier.end(), [](const std::string& file) { return file == "audio.wav"; });
  if (sawList) earlier.insert(earlier.begin(), "frames.csv");
  for (const std::string& file : earlier) {
    // Still the plain file seen, not a link put in its place meanwhile.
    os::Folder::Look look;
    if (folder.LookAt(file, look) && look.exists && (!look.file || look.others)) {
      error = "the capture folder " + dir + " changed while its earlier capture was removed: " + Quoted(file) +
              " is no longer its file";
      return false;
    }
    if (!folder.Remove(file) && errno != ENOENT) {
      error = "cannot remove the earlier capture's " + folder.PathOf(file) + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

// Claims the folder for this run: an advisory lock on the folder itself, held
// until the run ends (the process's end releases it, however it ends).
bool OpenAndLock(const std::string& dir, os::Folder& folder, std::string& error) {
  if (!folder.Open(dir)) {
    error = "cannot use the capture folder " + dir + ": " + std::strerror(errno);
    return false;
  }
  // A file system without locks: the run goes on unguarded, as it would have.
  if (folder.Lock()) return true;
  if (errno == EWOULDBLOCK) {
    error = "the capture folder " + dir + " is in use by another run; give each run a folder of its own";
  } else {
    error = "cannot use the capture folder " + dir + ": " + std::strerror(errno);
  }
  folder.Close();
  return false;
}

// Writes one of a picture's files; false, with the file and the reason in `why`.
bool WritePictureFile(const os::Folder& folder, const std::string& name, const std::vector<uint8_t>& bytes,
                      std::string& why) {
  if (WriteFileBytes(folder, name, bytes)) return true;
  why = folder.PathOf(name) + ": " + std::strerror(errno);
  return false;
}

}  // namespace

Capture::~Capture() {
  if (writers_) writers_->Finish();
}

bool Capture::Open(const std::string& dir, std::string& error) {
  std::string problem = os::NameProblem(dir);
  if (problem.empty() && !os::MakeFolders(dir)) problem = std::strerror(errno);
  if (!problem.empty()) {
    error = "cannot create the capture folder " + dir + ": " + problem;
    return false;
  }
  if (!OpenAndLock(dir, folder_, error) || !ClearEarlierCapture(folder_, error)) return false;
  dir_ = dir;
  if (!rows_.Open(folder_, "frames.csv", kHeader, error)) return false;
  open_ = true;
  // Every processor the process may use encodes while the show runs: the
  // show's own thread mostly waits on a full backlog.
  writers_ = std::make_unique<WorkQueue>(std::min(UsableProcessors(), kMostWriters));
  return true;
}

std::string Capture::WritePicture(int64_t tick, const Picture& picture, uint64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "%06lld", static_cast<long long>(tick));
  const std::string base = name;
  const os::Folder& folder = folder_;
  CaptureRows& rows = rows_;
  files_.push_back({base, picture.mode != kModeGraphics});
  // The workers get copies: the picture moves on with the next retrace.
  if (picture.mode == kModeGraphics) {
    std::vector<uint8_t> pixels(picture.pixels.begin(), picture.pixels.end());
    writers_->Add([base, pixels = std::move(pixels), palette = WidenPalette(picture.colours), number, &folder, &rows] {
      std::string why;
      const bool written = WritePictureFile(
          folder, base + ".png", EncodeIndexedPng(pixels.data(), kGraphicsWidth, kGraphicsHeight, palette), why);
      rows.PictureDone(number, written, why);
    });
  } else {
    TextScreenCopy screen;
    std::memcpy(screen.cells, picture.cells, sizeof screen.cells);
    writers_->Add([base, screen, number, &folder, &rows] {
      std::vector<uint8_t> rgb(static_cast<size_t>(kTextPixelWidth) * kTextPixelHeight * 3);
      RenderTextScreen(screen.cells, rgb.data());
      const std::string text = TextScreenUtf8(screen.cells, false);
      std::string why;
      bool written =
          WritePictureFile(folder, base + ".png", EncodeRgbPng(rgb.data(), kTextPixelWidth, kTextPixelHeight), why);
      if (written && !WritePictureFile(folder, base + ".txt", std::vector<uint8_t>(text.begin(), text.end()), why)) {
        // A text picture is whole only with its rows.
        folder.Remove(base + ".png");
        written = false;
      }
      rows.PictureDone(number, written, why);
    });
  }
  return std::string(name) + ".png";
}

void Capture::Tick(int64_t tick, const Picture& picture) {
  // Once a file could not be written the capture ends where it stands.
  if (!open_ || rows_.Failed()) return;
  if (picture.serial != lastSerial_) {
    lastPicture_ = rows_.StartPicture();
    lastFile_ = WritePicture(tick, picture, lastPicture_);
    lastSerial_ = picture.serial;
  }
  const char* mode = picture.mode == kModeGraphics ? "graphics" : "text";
  char row[128];
  if (picture.effect != nullptr) {
    std::snprintf(row, sizeof row, "%lld,%s,%s,%d,%s\n", static_cast<long long>(tick), mode, picture.effect,
                  picture.effectFrame, lastFile_.c_str());
  } else {
    std::snprintf(row, sizeof row, "%lld,%s,,,%s\n", static_cast<long long>(tick), mode, lastFile_.c_str());
  }
  rows_.Add(row, lastPicture_);
}

bool Capture::Finish(uint64_t mostRows, std::string& error) {
  if (!open_) return true;
  open_ = false;
  writers_->Finish();
  std::string why;
  const bool whole = rows_.Finish(mostRows, why);
  RemoveUnnamedPictures();
  if (whole) return true;
  error = "the capture in " + dir_ + " is incomplete: " + why + "; frames.csv holds the first " +
          std::to_string(rows_.RowsInFile()) + " retraces";
  return false;
}

void Capture::RemoveUnnamedPictures() {
  for (size_t number = rows_.LastNamedPicture() + 1; number < files_.size(); ++number) {
    // What has the name of a picture that was not made is not the capture's.
    if (!rows_.PictureWritten(number)) continue;
    folder_.Remove(files_[number].base + ".png");
    if (files_[number].text) folder_.Remove(files_[number].base + ".txt");
  }
}

}  // namespace platform
