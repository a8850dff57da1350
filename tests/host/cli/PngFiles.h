#pragma once
// PNG reading and writing for the renderer (8-bit RGBA files, float images).

#include <string>

#include "host/HostImage.h"

namespace orvix::testhost::cli {

// Reads an 8/16-bit PNG of any colour type into a premultiplied float image, with its samples as
// stored (no gamma or colour-space conversion, whatever chunks the file carries). Only a regular
// file of at most 1 GiB and 16384 pixels a side is read.
bool readPng(const std::string& path, HostImage& image, std::string& error);
// Writes an image as 8-bit RGBA, un-premultiplied and clamped to 0..1.
bool writePng(const std::string& path, const HostImage& image, std::string& error);

}  // namespace orvix::testhost::cli
