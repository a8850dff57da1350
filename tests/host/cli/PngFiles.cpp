#include "cli/PngFiles.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/RegularFile.h"

namespace orvix::testhost::cli {

namespace {

// Larger files are not pictures anyone renders a transition of here.
constexpr std::uint64_t kMaxPngFileBytes = 1ull << 30;
constexpr png_uint_32 kMaxPngSide = kMaxPictureSide;

// The header chunk comes first in every PNG: its length (13), "IHDR", the width, height and bit
// depth among its 13 bytes, big-endian, then the checksum of "IHDR" and those bytes.
constexpr std::size_t kHeaderLength = 13;
constexpr std::size_t kHeaderChecksumAt = 8 + 8 + kHeaderLength;
constexpr std::size_t kHeaderEnd = kHeaderChecksumAt + 4;

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
  return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// The CRC-32 a PNG chunk carries (reflected, polynomial 0xEDB88320).
std::uint32_t chunkChecksum(const std::string& bytes, std::size_t from, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < from + count; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

unsigned char toByte(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<unsigned char>(v * 255.0f + 0.5f);
}

// The decoder's state, kept outside the function that calls setjmp so that nothing it changes
// between setjmp and a longjmp lives in that function's frame.
struct PngDecode {
  const std::string* bytes = nullptr;
  std::size_t position = 0;
  char message[200] = {};
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0;
  std::vector<unsigned char> pixels;  // RGBA, 8 or 16 bits per channel (16 bits big-endian)
  std::vector<png_bytep> rows;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* decode = static_cast<PngDecode*>(png_get_io_ptr(png));
  if (decode->bytes->size() - decode->position < count) png_error(png, "the file ends early");
  std::memcpy(out, decode->bytes->data() + decode->position, count);
  decode->position += count;
}

void recordError(png_structp png, png_const_charp message) {
  auto* decode = static_cast<PngDecode*>(png_get_error_ptr(png));
  std::snprintf(decode->message, sizeof decode->message, "%s", message);
  png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Decodes to RGBA at the file's own bit depth, with the sample values exactly as stored: no
// gamma or colour-space conversion, whatever gAMA, sRGB, cHRM or iCCP chunks the file carries.
// Palette and grey files are expanded, a missing alpha channel is filled in as opaque.
bool decode(PngDecode& d) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &d, recordError, ignoreWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_read_fn(png, &d, readFromMemory);
  png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
  png_read_info(png, info);
  d.width = png_get_image_width(png, info);
  d.height = png_get_image_height(png, info);
  d.bitDepth = png_get_bit_depth(png, info) == 16 ? 16 : 8;
  const int colourType = png_get_color_type(png, info);
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_add_alpha(png, d.bitDepth == 16 ? 0xffff : 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != std::size_t(d.width) * 4 * (d.bitDepth / 8)) png_error(png, "unexpected row layout");
  d.pixels.resize(rowBytes * d.height);
  d.rows.resize(d.height);
  for (png_uint_32 y = 0; y < d.height; ++y) d.rows[y] = d.pixels.data() + rowBytes * y;
  png_read_image(png, d.rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool openPng(const std::string& path, PngFile& file, std::string& error) {
  file = PngFile{};
  file.path = path;
  const os::FileReadStatus status = os::readRegularFile(path, kMaxPngFileBytes, file.bytes);
  if (status == os::FileReadStatus::TooLarge) {
    error = path + " is larger than 1 GiB";
    return false;
  }
  if (status != os::FileReadStatus::Ok) {
    error = "cannot open " + path + " (" + os::describe(status) + ")";
    return false;
  }
  const std::string& bytes = file.bytes;
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
    error = path + " is not a PNG file (only PNG images can be read)";
    return false;
  }
  if (bytes.size() < kHeaderEnd || bytes.compare(12, 4, "IHDR") != 0) {
    error = "cannot read " + path + ": the PNG header (IHDR) is missing or cut short";
    return false;
  }
  // Sizes read from a damaged header would describe a picture that is not there.
  if (bigEndian32(bytes, 8) != kHeaderLength ||
      chunkChecksum(bytes, 12, 4 + kHeaderLength) != bigEndian32(bytes, kHeaderChecksumAt)) {
    error = "cannot read " + path + ": its PNG header (IHDR) is damaged (its length or checksum does not match)";
    return false;
  }
  const std::uint32_t width = bigEndian32(bytes, 16), height = bigEndian32(bytes, 20);
  if (width == 0 || height == 0) {
    error = "cannot read " + path + ": its header declares an empty picture (" + std::to_string(width) + "x" +
            std::to_string(height) + ")";
    return false;
  }
  if (width > kMaxPngSide || height > kMaxPngSide) {
    error = path + " is " + std::to_string(width) + "x" + std::to_string(height) +
            " pixels; the largest picture the test host takes is " + std::to_string(kMaxPictureSide) +
            " pixels a side";
    return false;
  }
  file.width = static_cast<int>(width);
  file.height = static_cast<int>(height);
  file.bitDepth = static_cast<unsigned char>(bytes[24]) == 16 ? 16 : 8;
  return true;
}

std::uint64_t decodeMemoryBytes(const PngFile& file) {
  const std::uint64_t pixels = std::uint64_t(file.width) * std::uint64_t(file.height);
  // The decoder's RGBA rows at the file's depth, then the float image.
  return pixels * (4u * std::uint64_t(file.bitDepth / 8) + sizeof(RGBA));
}

bool decodePng(const PngFile& file, HostImage& image, std::string& error) {
  const std::string& path = file.path;
  PngDecode d;
  d.bytes = &file.bytes;
  if (!decode(d)) {
    error = "cannot read " + path + ": " + (d.message[0] ? d.message : "out of memory");
    return false;
  }
  const int w = static_cast<int>(d.width), h = static_cast<int>(d.height);
  const bool wide = d.bitDepth == 16;
  const float top = wide ? 65535.0f : 255.0f;
  image = HostImage(w, h);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = d.rows[static_cast<std::size_t>(h - 1 - y)];  // files run top down
    for (int x = 0; x < w; ++x) {
      float c[4];
      for (int k = 0; k < 4; ++k) {
        const unsigned char* p = row + (x * 4 + k) * (wide ? 2 : 1);
        c[k] = (wide ? float((p[0] << 8) | p[1]) : float(p[0])) / top;
      }
      // Files hold straight colour; the host image is premultiplied, as a host hands images to a
      // plug-in, so colour under alpha 0 reads as 0.
      image.at(x, y) = RGBA{c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
    }
  }
  return true;
}

bool readPng(const std::string& path, HostImage& image, std::string& error) {
  PngFile file;
  return openPng(path, file, error) && decodePng(file, image, error);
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
