#pragma once
// Command-line arguments of ofx_test_host.

#include <string>
#include <utility>
#include <vector>

namespace orvix::testhost::cli {

// The most frames a render takes; its frame files are numbered from 1 up to this.
constexpr int kMaxFrameCount = 16384;

struct CliOptions {
  enum class Command { Describe, Render, Overlay, Help } command = Command::Describe;
  std::string bundle;
  std::string host = "resolve";
  std::string fromPng;
  std::string toPng;
  int width = 0;   // 0: the input size, or 640 for test patterns
  int height = 0;  // 0: the input size, or 360 for test patterns
  int frames = 10;
  std::string outDir = "out";
  std::vector<std::string> parameterSettings;  // NAME=VALUE texts, checked against the effect later
  // overlay: parameter values to set (--set name=v[,v...]), the time and the PNG to write.
  std::vector<std::pair<std::string, std::vector<double>>> settings;
  // overlay: string parameter values to set (--text name=value), such as a file path.
  std::vector<std::pair<std::string, std::string>> textSettings;
  // render: what a user would type and press in the host, in the order given, before the first
  // frame (--text name=value, --press name). A choice takes the label of one of its options.
  struct UserEdit {
    enum class Kind { Text, Press } kind = Kind::Text;
    std::string name;
    std::string text;
  };
  std::vector<UserEdit> userEdits;
  double time = 0.0;
  std::string pngFile = "out/overlay.png";
};

// False with a message when the arguments are unusable.
bool parseArguments(int argc, const char* const* argv, CliOptions& options, std::string& error);
const char* usageText();

}  // namespace orvix::testhost::cli
