// Input images: 16-bit files keep their values, files that are not PNG or too large say so.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "cli/PngFiles.h"
#include "support/TestEnvironment.h"

using namespace orvix::testhost;
using namespace orvix::testhost::cli;
namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name) {
  static const testing_support::TempFolder folder("orvix_png_");
  return fs::path(folder.path) / name;
}

// A grey PNG of one value per pixel, 8 or 16 bits per channel, grey or RGBA.
void writeGrey(const fs::path& path, int bits, unsigned value, bool withAlpha, unsigned alpha = 0) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = 4;
  png.height = 2;
  png.format = (bits == 16 ? PNG_FORMAT_FLAG_LINEAR : 0) | (withAlpha ? PNG_FORMAT_FLAG_ALPHA : 0);
  const int channels = withAlpha ? 2 : 1;
  std::vector<png_uint_16> wide(4 * 2 * channels);
  std::vector<png_byte> narrow(4 * 2 * channels);
  for (int i = 0; i < 8; ++i) {
    wide[i * channels] = static_cast<png_uint_16>(value);
    narrow[i * channels] = static_cast<png_byte>(value);
    if (withAlpha) {
      wide[i * channels + 1] = static_cast<png_uint_16>(alpha);
      narrow[i * channels + 1] = static_cast<png_byte>(alpha);
    }
  }
  const void* pixels = bits == 16 ? static_cast<const void*>(wide.data()) : narrow.data();
  ASSERT_TRUE(png_image_write_to_file(&png, path.string().c_str(), 0, pixels, 0, nullptr)) << png.message;
}

// A grey 4x2 RGB file as image editors write it: the colour-space chunks sRGB and gAMA (1/2.2)
// with the given samples. A reader that honours the chunks turns them into linear light.
void writeTaggedRgb(const fs::path& path, int bits, unsigned value) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, 4, 2, bits, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_gAMA_fixed(png, info, 45455);
  png_write_info(png, info);
  const int bytes = bits / 8;
  std::vector<png_byte> row(4 * 3 * bytes);
  for (std::size_t i = 0; i < row.size(); i += bytes) {
    row[i] = static_cast<png_byte>(bits == 16 ? value >> 8 : value);
    if (bits == 16) row[i + 1] = static_cast<png_byte>(value & 0xff);
  }
  for (int y = 0; y < 2; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

}  // namespace

// Mid grey 128 (or 32896 of 65535) tagged as sRGB stays mid grey: the samples are taken as
// stored, as the host hands pictures to a plug-in, never converted to linear light.
TEST(PngInput, FilesTaggedSrgbAndGammaAreReadAsStored) {
  const struct {
    int bits;
    unsigned value;
    float expect;
  } cases[] = {{16, 32896, 32896 / 65535.0f}, {16, 65535, 1.0f}, {16, 1000, 1000 / 65535.0f}, {8, 128, 128 / 255.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, value " + std::to_string(c.value));
    const fs::path path = scratch("tagged.png");
    writeTaggedRgb(path, c.bits, c.value);
    HostImage image;
    std::string error;
    ASSERT_TRUE(readPng(path.string(), image, error)) << error;
    EXPECT_NEAR(image.at(2, 1).r, c.expect, 1e-6);
    EXPECT_NEAR(image.at(2, 1).b, c.expect, 1e-6);
    EXPECT_EQ(image.at(2, 1).a, 1.0f);
    fs::remove(path);
  }
}

TEST(PngInput, SixteenBitFilesKeepTheirValues) {
  const struct {
    int bits;
    unsigned value;
    bool alpha;
    unsigned alphaValue;
    float expectRed;    // premultiplied
    float expectAlpha;
  } cases[] = {
      {16, 32768, false, 0, 32768 / 65535.0f, 1.0f},           // 50 % grey stays 50 % (was 187/255)
      {16, 65535, true, 32768, 32768 / 65535.0f, 32768 / 65535.0f},
      {8, 128, false, 0, 128 / 255.0f, 1.0f},
      {8, 200, true, 51, 200 / 255.0f * 0.2f, 0.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, value " + std::to_string(c.value));
    const fs::path path = scratch("grey.png");
    writeGrey(path, c.bits, c.value, c.alpha, c.alphaValue);
    HostImage image;
    std::string error;
    ASSERT_TRUE(readPng(path.string(), image, error)) << error;
    EXPECT_NEAR(image.at(1, 1).r, c.expectRed, 1e-4);
    EXPECT_NEAR(image.at(1, 1).b, c.expectRed, 1e-4);
    EXPECT_NEAR(image.at(1, 1).a, c.expectAlpha, 1e-4);
    fs::remove(path);
  }
}

TEST(PngInput, AFileThatIsNotAPngSaysSo) {
  const fs::path path = scratch("photo.jpg");
  std::ofstream(path, std::ios::binary) << "\xFF\xD8\xFF\xE0 not a png at all";
  HostImage image;
  std::string error;
  EXPECT_FALSE(readPng(path.string(), image, error));
  EXPECT_NE(error.find("is not a PNG file"), std::string::npos) << error;
  fs::remove(path);
  EXPECT_FALSE(readPng(path.string(), image, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// The header's size is checked before libpng sees the file: a picture wider or taller than the
// limit is named with its size and the limit, in words.
TEST(PngInput, APictureOverTheSizeLimitIsRefusedWithItsSize) {
  const struct {
    png_uint_32 width, height;
    const char* says;  // nullptr: read
  } cases[] = {
      {16385, 1, "is 16385x1 pixels; the largest picture the test host takes is 16384 pixels a side"},
      {2, 16385, "is 2x16385 pixels; the largest picture the test host takes is 16384 pixels a side"},
      {16384, 1, nullptr},
  };
  for (const auto& c : cases) {
    const fs::path path = scratch("wide.png");
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = c.width;
    png.height = c.height;
    png.format = PNG_FORMAT_GRAY;
    const std::vector<png_byte> pixels(std::size_t(c.width) * c.height, 128);
    ASSERT_TRUE(png_image_write_to_file(&png, path.string().c_str(), 0, pixels.data(), 0, nullptr)) << png.message;
    HostImage image;
    std::string error;
    EXPECT_EQ(readPng(path.string(), image, error), c.says == nullptr) << error;
    if (c.says != nullptr) {
      EXPECT_NE(error.find(path.string() + " " + c.says), std::string::npos) << error;
    } else {
      EXPECT_EQ(image.width(), int(c.width));
    }
  }
}

// A header whose checksum does not match says nothing true about the picture: the file is called
// damaged, never described by the sizes read from it.
TEST(PngInput, ADamagedHeaderIsCalledDamagedBeforeItsSizesAreUsed) {
  const struct {
    const char* what;
    std::size_t at;
    std::vector<unsigned char> flipped;  // bits flipped from `at` on
  } cases[] = {
      {"the height's top byte", 20, {0xFF}},  // 4x2 read as 4x4278190082
      {"the width, to 0", 16, {0, 0, 0, 4}},
      {"the checksum", 29, {0x01}},
      {"the length, to 12", 8, {0, 0, 0, 1}},
  };
  const fs::path path = scratch("badcrc.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeGrey(path, 8, 100, false);
    std::string bytes;
    {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (std::size_t i = 0; i < c.flipped.size(); ++i) bytes[c.at + i] = static_cast<char>(bytes[c.at + i] ^ c.flipped[i]);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    HostImage image;
    std::string error;
    EXPECT_FALSE(readPng(path.string(), image, error));
    EXPECT_NE(error.find("cannot read " + path.string() + ": its PNG header (IHDR) is damaged"), std::string::npos)
        << error;
    EXPECT_EQ(error.find("pixels"), std::string::npos) << error;
  }
}
