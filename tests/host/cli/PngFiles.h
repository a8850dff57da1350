#pragma once
// PNG reading and writing for the renderer (8-bit RGBA files, float images).

#include <cstdint>
#include <string>

#include "host/HostImage.h"

namespace orvix::testhost::cli {

// The largest picture side the test host takes, in a file as in --width and --height.
constexpr int kMaxPictureSide = 16384;

// A PNG file read whole, with the size and bit depth its header declares; no pixel decoded yet,
// so that the memory the pictures need can be checked before any of it is taken.
struct PngFile {
  std::string path;
  std::string bytes;
  int width = 0;
  int height = 0;
  int bitDepth = 8;  // 8 or 16, the depth it is decoded at
};

// Reads a regular file of at most 1 GiB and checks that it is a PNG whose header declares a
// picture of at most kMaxPictureSide pixels a side; false with a message naming the file otherwise.
bool openPng(const std::string& path, PngFile& file, std::string& error);
// The memory decoding `file` into a float image takes, the decoder's rows included.
std::uint64_t decodeMemoryBytes(const PngFile& file);
// Decodes an 8/16-bit PNG of any colour type into a premultiplied float image, with its samples as
// stored (no gamma or colour-space conversion, whatever chunks the file carries).
bool decodePng(const PngFile& file, HostImage& image, std::string& error);
// openPng, then decodePng.
bool readPng(const std::string& path, HostImage& image, std::string& error);
// Writes an image as 8-bit RGBA, un-premultiplied and clamped to 0..1.
bool writePng(const std::string& path, const HostImage& image, std::string& error);

}  // namespace orvix::testhost::cli
