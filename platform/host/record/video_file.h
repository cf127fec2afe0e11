// Where a video is written: the names refused, the private folder beside
// the file where its pieces are made, and the file put in place only once
// it is whole, so that no unfinished video ever carries the name.
#pragma once
#include <string>

namespace platform {

// Whether the video may be written to `path`: its folder exists, and no
// file of that name exists, or --overwrite was given and the file is one
// the program could have made as a video (LooksLikeVideo) and is not
// another user's. A folder is never replaced.
bool CheckVideoTarget(const std::string& path, bool overwrite, std::string& error);

// Whether the file begins as a video of a kind the program writes (each
// kind's `heads` in video_format.cpp).
bool LooksLikeVideo(const std::string& path);

// A new folder of the program's own beside `path`, on the same file
// system; empty with the reason when it cannot be made. The path given
// reaches that folder, for the program and the encoders, until
// RemoveFolder, however the paths of it and of the video's folder change
// meanwhile.
std::string MakeFolderBeside(const std::string& path, std::string& error);

// Moves the whole file `made` (in a folder MakeFolderBeside made) to
// `path`, which it replaces only with `overwrite` (never a folder, nor
// another user's file); refused when the video's folder is no longer the
// one the folder was made beside.
bool PutInPlace(const std::string& made, const std::string& path, bool overwrite, std::string& error);

// The folder MakeFolderBeside made and the files in it, by the folders
// themselves: nothing that has their paths now.
void RemoveFolder(const std::string& folder);

}  // namespace platform
