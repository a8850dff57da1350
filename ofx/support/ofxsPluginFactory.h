#pragma once
// Plug-in factories: one per effect of the binary. The plug-in lists them in
// OFX::Plugin::getPluginIDs, which the support layer calls once per process.

#include <string>
#include <vector>

#include "ofxsCore.h"

namespace OFX {

class ImageEffect;
class ImageEffectDescriptor;

class PluginFactory {
 public:
  virtual ~PluginFactory() = default;

  virtual void load() {}
  virtual void unload() {}
  virtual void describe(ImageEffectDescriptor& desc) = 0;
  virtual void describeInContext(ImageEffectDescriptor& desc, ContextEnum context) = 0;
  virtual ImageEffect* createInstance(OfxImageEffectHandle handle, ContextEnum context) = 0;

  virtual const std::string& getID() const = 0;
  virtual const std::string& getUID() const = 0;
  virtual unsigned int getMajorVersion() const = 0;
  virtual unsigned int getMinorVersion() const = 0;
  virtual OfxPluginEntryPoint* getMainEntry() = 0;
};

using PluginFactoryArray = std::vector<PluginFactory*>;

namespace Private {
// The action dispatcher every factory's C entry point forwards to. Never throws.
OfxStatus mainEntry(PluginFactory* factory, const char* action, const void* handle, OfxPropertySetHandle inArgs,
                    OfxPropertySetHandle outArgs) noexcept;
}  // namespace Private

// Gives factory class T one C entry point bound to the most recently
// constructed T (one factory object per class, as one effect per class).
template <class T>
class FactoryMainEntryHelper {
 protected:
  FactoryMainEntryHelper() = default;
  ~FactoryMainEntryHelper() {
    if (instance() == bound_) instance() = nullptr;
  }
  // Called once the factory's PluginFactory part exists: naming the derived object from the
  // base's own constructor would refer to an object that is not yet built.
  void bindFactory(PluginFactory* factory) {
    bound_ = factory;
    instance() = factory;
  }
  static OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs) {
    return Private::mainEntry(instance(), action, handle, inArgs, outArgs);
  }

 private:
  static PluginFactory*& instance() {
    static PluginFactory* current = nullptr;
    return current;
  }
  PluginFactory* bound_ = nullptr;
};

template <class T>
class PluginFactoryHelper : public PluginFactory, public FactoryMainEntryHelper<T> {
 public:
  PluginFactoryHelper(const std::string& id, unsigned int majorVersion, unsigned int minorVersion)
      : id_(id),
        uid_(id + "-" + std::to_string(majorVersion) + "." + std::to_string(minorVersion)),
        majorVersion_(majorVersion),
        minorVersion_(minorVersion) {
    this->bindFactory(this);
  }

  const std::string& getID() const override { return id_; }
  const std::string& getUID() const override { return uid_; }
  unsigned int getMajorVersion() const override { return majorVersion_; }
  unsigned int getMinorVersion() const override { return minorVersion_; }
  OfxPluginEntryPoint* getMainEntry() override { return &FactoryMainEntryHelper<T>::mainEntry; }

 private:
  std::string id_;
  std::string uid_;
  unsigned int majorVersion_;
  unsigned int minorVersion_;
};

namespace Plugin {
// Implemented by the plug-in: append one factory per effect. Called once per
// process; the factories must live until the process ends. May throw: the
// binary then offers no plug-in and the failure is logged.
void getPluginIDs(PluginFactoryArray& ids);
}  // namespace Plugin

}  // namespace OFX
