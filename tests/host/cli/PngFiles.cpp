#include "cli/PngFiles.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace orvix::testhost::cli {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

unsigned char toByte(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<unsigned char>(v * 255.0f + 0.5f);
}
}  // namespace

namespace {
// The eight bytes every PNG file starts with.
bool hasPngSignature(const std::string& path, std::string& error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open " + path;
    return false;
  }
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    error = path + " is not a PNG file (only PNG images can be read)";
    return false;
  }
  return true;
}
}  // namespace

bool readPng(const std::string& path, HostImage& image, std::string& error) {
  if (!hasPngSignature(path, error)) return false;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = "cannot read " + path + ": " + png.message;
    return false;
  }
  // 16-bit files are read at 16 bits as stored: asking libpng for 8 bits would treat them as
  // linear light and encode them to sRGB (a 50 % grey would come out at 187/255). Its 16-bit
  // output is premultiplied, as the host image is.
  const bool sixteenBit = (png.format & PNG_FORMAT_FLAG_LINEAR) != 0;
  png.format = sixteenBit ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    error = "cannot decode " + path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  const int w = static_cast<int>(png.width), h = static_cast<int>(png.height);
  image = HostImage(w, h);
  for (int y = 0; y < h; ++y) {
    const std::size_t row = static_cast<std::size_t>(h - 1 - y) * w * 4;  // files run top down
    for (int x = 0; x < w; ++x) {
      if (sixteenBit) {
        const auto* p = reinterpret_cast<const png_uint_16*>(pixels.data()) + row + x * 4;
        image.at(x, y) = RGBA{p[0] / 65535.0f, p[1] / 65535.0f, p[2] / 65535.0f, p[3] / 65535.0f};
      } else {
        const unsigned char* p = pixels.data() + row + x * 4;
        const float a = p[3] / 255.0f;
        image.at(x, y) = RGBA{p[0] / 255.0f * a, p[1] / 255.0f * a, p[2] / 255.0f * a, a};
      }
    }
  }
  return true;
}

bool writePng(const std::string& path, const HostImage& image, std::string& error) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) {
    error = "nothing to write to " + path;
    return false;
  }
  std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4);
  const OfxRectI b = image.bounds();
  for (int y = 0; y < h; ++y) {
    unsigned char* row = pixels.data() + static_cast<std::size_t>(h - 1 - y) * w * 4;
    for (int x = 0; x < w; ++x) {
      const RGBA& p = image.at(b.x1 + x, b.y1 + y);
      const float a = std::clamp(p.a, 0.0f, 1.0f);
      const float k = a > 0 ? 1.0f / a : 0.0f;
      unsigned char* out = row + x * 4;
      out[0] = toByte(p.r * k);
      out[1] = toByte(p.g * k);
      out[2] = toByte(p.b * k);
      out[3] = toByte(a);
    }
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(w);
  png.height = static_cast<png_uint_32>(h);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr)) {
    error = "cannot write " + path + ": " + png.message;
    return false;
  }
  return true;
}

}  // namespace orvix::testhost::cli
