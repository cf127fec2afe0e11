// A video planned before anything is opened: the kind its name asks for, its
// size, how the stretch of the show is cut into pieces, how many encoders
// take them and with how many threads each, and what is refused. No ffmpeg
// and no file: the video's recorder opens what the plan says
// (video_recorder.cpp).
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "platform/host/record/video_format.h"

namespace platform {

// What the options ask of the video, and the machine it is made on.
struct VideoRequest {
  std::string path = {};      // --video
  int height = 0;             // --video-size; 0 takes the kind's own
  std::string fromPart = {};  // --from; empty: the show's first part
  std::string toPart = {};    // --to; empty: its last
  bool force = false;         // --force
  int jobs = 0;               // --video-jobs; 0: as the processors allow
  int processors = 1;         // the processors the program may use
};

// A piece is cut where a part begins and after this many retraces of one
// part: the longest parts would otherwise be encoded alone at the end. It is
// x264's own distance between key frames, so the cuts cost nothing there.
constexpr int64_t kLongestPiece = 250;

struct VideoPlan {
  const VideoFormat* format = nullptr;
  int width = 0;
  int height = 0;
  // The stretch of the show, by the parts' places, and about its retraces.
  int firstPart = 0;
  int lastPart = 0;
  int64_t retraces = 0;
  // At most this many pieces: one for each kLongestPiece retraces (or
  // fewer) of each part, or the whole video for a kind not cut in pieces.
  int pieces = 1;
  int encoders = 1;      // how many run at once
  int threads = 1;       // each encoder's share
  bool cutting = false;  // more than one encoder: the video is cut
  // The one piece is the whole file, in the kind's own container.
  bool wholeFile = false;
};

// The plan for `request` among the parts the show declared; false with the
// reason otherwise (for "cannot write the video FILE: ...").
bool PlanVideo(const VideoRequest& request, VideoPlan& plan, std::string& error);

// A file's size for the messages: "52.0 MB".
std::string Megabytes(double bytes);

// Whether `encoders` (what this ffmpeg has) holds every encoder the kind
// needs; the first it lacks otherwise.
bool HasVideoEncoders(const VideoFormat& format, const std::set<std::string>& encoders, std::string& error);

}  // namespace platform
