// A GIF joined from pieces as one stream. Each piece's encoder begins its
// stream with a header and the piece's palette; joined one after the other,
// a decoder stops at the second header (a browser plays the first piece
// alone). OneGifStream keeps the first header and the loop's note, moves each
// later piece's palette into its pictures as their own, and ends with one
// trailer, so that every picture plays with its own colours and times.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// `joined` made one stream; false with the reason when it is not a GIF of
// streams one after the other, each of the first one's size.
bool OneGifStream(std::string_view joined, std::string& one, std::string& error);

// The same from the file `from` into the new file `to`.
bool OneGifStreamFile(const std::string& from, const std::string& to, std::string& error);

}  // namespace platform
