#include "platform/host/record/video_plan.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/options.h"
#include "platform/machine/show_marker.h"

namespace platform {
namespace {

// Retraces of part `index`.
int64_t PartLength(int index) { return ShowPartLastTick(index) - (index == 0 ? 0 : ShowPartLastTick(index - 1)); }

}  // namespace

std::string Megabytes(double bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  return text;
}

bool PlanVideo(const VideoRequest& request, VideoPlan& plan, std::string& error) {
  plan = {};
  const VideoFormat* format = VideoFormatOf(request.path);
  if (format == nullptr) {
    error = "the file's name must end in one of " + VideoExtensions();
    return false;
  }
  plan.format = format;
  plan.height = request.height == 0 ? format->defaultHeight : request.height;
  if (plan.height < kSmallestVideoHeight || plan.height > kLargestVideoHeight || plan.height % 2 != 0) {
    error = "the height must be an even number from " + std::to_string(kSmallestVideoHeight) + " to " +
            std::to_string(kLargestVideoHeight) + ", not " + std::to_string(plan.height);
    return false;
  }
  plan.width = VideoWidth(plan.height);

  // The parts --from to --to, by their place; the whole show without them.
  for (const std::string* part : {&request.fromPart, &request.toPart}) {
    if (!part->empty() && ShowPartIndex(*part) < 0) {
      error = "the show has no part " + *part;
      return false;
    }
  }
  plan.firstPart = request.fromPart.empty() ? 0 : ShowPartIndex(request.fromPart);
  plan.lastPart = request.toPart.empty() ? std::max(ShowPartCount() - 1, 0) : ShowPartIndex(request.toPart);
  plan.retraces = 0;
  for (int part = plan.firstPart; part <= plan.lastPart; ++part) plan.retraces += PartLength(part);
  const VideoFormat::LengthLimit& limit = format->withoutForce;
  if (limit.retraces > 0 && plan.retraces > limit.retraces && !request.force) {
    error = std::string(limit.what) + " of that much of the show would be about " +
            Megabytes(limit.bytesPerRetracePixel * double(plan.retraces) * plan.width * plan.height) +
            "; give --force to write it, or --from and --to for a part";
    return false;
  }

  // As many encoders as the processors allow, one piece each; with one, the
  // video is one piece.
  plan.pieces = 1;
  if (format->inPieces) {
    plan.pieces = 0;
    for (int part = plan.firstPart; part <= plan.lastPart; ++part)
      plan.pieces += static_cast<int>(std::max<int64_t>(1, (PartLength(part) + kLongestPiece - 1) / kLongestPiece));
  }
  const int processors = std::max(request.processors, 1);
  plan.encoders = std::max(1, std::min(request.jobs > 0 ? request.jobs : processors, plan.pieces));
  plan.cutting = plan.encoders > 1;
  // Four times the even share: while all run the system shares the
  // processors out, and the last pieces, the longest, still use most of
  // them (with twice the share, and a piece for each part, the whole show
  // took 1.3 to 1.6 times as long; eight times made the file larger for no
  // time gained).
  plan.threads = std::max(1, (4 * processors + plan.encoders - 1) / plan.encoders);
  plan.wholeFile = !format->inPieces && format->soundEncoder == nullptr;
  return true;
}

bool HasVideoEncoders(const VideoFormat& format, const std::set<std::string>& encoders, std::string& error) {
  for (const char* encoder : {format.videoEncoder, format.soundEncoder}) {
    if (encoder != nullptr && encoders.count(encoder) == 0) {
      error = std::string("this ffmpeg has no ") + encoder + " encoder, which " + format.extension + " files need";
      return false;
    }
  }
  return true;
}

}  // namespace platform
