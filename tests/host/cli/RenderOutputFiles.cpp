#include "cli/RenderOutputFiles.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/CliArgs.h"

namespace orvix::testhost::cli {

namespace fs = std::filesystem;

std::string frameFileName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04d.png", number);
  return name;
}

bool isRenderOutputName(const std::string& name) {
  if (name == kContactSheetName) return true;
  const std::string prefix = "frame_", suffix = ".png";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  const std::size_t digits = name.size() - prefix.size() - suffix.size();
  if (digits > 5) return false;
  int number = 0;
  for (std::size_t i = prefix.size(); i < prefix.size() + digits; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + (name[i] - '0');
  }
  // The name written for that number, and no other spelling of it.
  return number >= 1 && number <= kMaxFrameCount && frameFileName(number) == name;
}

int removeEarlierRender(const std::string& dir) {
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file(ec) || !isRenderOutputName(entry.path().filename().string())) continue;
    if (fs::remove(entry.path(), ec)) ++removed;
  }
  return removed;
}

std::string renderOutputHolding(const std::string& dir, int frames, const std::string& picture) {
  // The same file, compared by identity: another spelling of the path, a link to it or a linked
  // folder leads to the same file as the name in the folder.
  const auto holds = [&](const fs::path& candidate) {
    std::error_code ec;
    return fs::equivalent(candidate, picture, ec);
  };
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (isRenderOutputName(name) && holds(entry.path())) return name;
  }
  // Where a file system compares names without regard to case, a file listed under another
  // spelling is the one a frame or the sheet is written to.
  for (int number = 1; number <= frames; ++number)
    if (holds(fs::path(dir) / frameFileName(number))) return frameFileName(number);
  return holds(fs::path(dir) / kContactSheetName) ? kContactSheetName : std::string();
}

}  // namespace orvix::testhost::cli
