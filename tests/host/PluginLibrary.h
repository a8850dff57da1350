#pragma once
// A loaded plug-in binary (dlopen with RTLD_LOCAL | RTLD_NOW; LoadLibraryEx on Windows), closed on
// destruction.

#include <memory>
#include <string>

#include "ofxCore.h"

namespace orvix::testhost {

class PluginLibrary {
 public:
  // Null with *error set when the file cannot be loaded or lacks the mandatory entry points.
  static std::unique_ptr<PluginLibrary> open(const std::string& path, std::string* error);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  const std::string& binaryPath() const { return binaryPath_; }
  const std::string& bundlePath() const { return bundlePath_; }
  OfxGetNumberOfPluginsFn getNumberOfPlugins = nullptr;
  OfxGetPluginFn getPlugin = nullptr;
  OfxSetHostFn setHost = nullptr;  // optional

  // The binary inside a bundle directory (Contents/<arch>/<name>.ofx), or the path itself.
  static std::string resolveBinary(const std::string& path, std::string* bundle);

 private:
  PluginLibrary() = default;
  void* handle_ = nullptr;
  std::string binaryPath_;
  std::string bundlePath_;
};

}  // namespace orvix::testhost
