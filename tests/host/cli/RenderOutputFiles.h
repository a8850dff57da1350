#pragma once
// The files a render writes into its output folder: the only ones it removes there, and the ones
// a picture it is given must not be.

#include <string>

namespace orvix::testhost::cli {

constexpr const char* kContactSheetName = "contact_sheet.png";

// "frame_0001.png" for frame 1: four digits, a fifth from frame 10000 on.
std::string frameFileName(int number);

// True for the names frameFileName gives frames 1 to kMaxFrameCount, and for the contact sheet.
// Other programs' sequences (frame_00001.png, frame_000001.png) are not a render's.
bool isRenderOutputName(const std::string& name);

// Removes the files of `dir` with a render's names (an earlier render's frames and contact sheet),
// which would otherwise mix with this render's or pass for its result when it fails; the number
// removed.
int removeEarlierRender(const std::string& dir);

// When `picture`, an existing file, is one that a render of `frames` frames into `dir` removes or
// writes, by whatever path or link it is reached: that file's name in `dir`. Empty otherwise.
std::string renderOutputHolding(const std::string& dir, int frames, const std::string& picture);

}  // namespace orvix::testhost::cli
