// Loads a plug-in and prints what it declares, per context.
#include <iostream>
#include <sstream>

#include "cli/Commands.h"
#include "host/TestHost.h"
#include "ofxParam.h"

namespace orvix::testhost::cli {

namespace {

// Joins with ", "; an empty list gives "".
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out;
}

// All values of a property as text, "" when absent.
std::string valueText(const PropertySet& props, const std::string& name) {
  // Prints each of the property's values separated by spaces, reading the type per value and
  // quoting strings. A 2D double default of 0.5 and 0.5 prints as "0.5 0.5".
  if (!props.has(name)) return "";
  std::ostringstream out;
  const int n = props.dimension(name);
  for (int i = 0; i < n; ++i) {
    if (i) out << " ";
    switch (props.typeOf(name)) {
      case PropType::Int: out << props.getInt(name, i); break;
      case PropType::Double: out << props.getDouble(name, i); break;
      case PropType::String: out << '"' << props.getString(name, i) << '"'; break;
      case PropType::Pointer: out << props.getPointer(name, i); break;
    }
  }
  return out.str();
}

void printParam(const Param& p) {
  std::cout << "      " << p.name << " (" << p.type << ") label \"" << p.props.getString(kOfxPropLabel) << "\"";
  if (p.props.has(kOfxParamPropDefault)) std::cout << " default " << valueText(p.props, kOfxParamPropDefault);
  // The range is printed when a minimum exists; a missing maximum prints as an empty text.
  if (p.props.has(kOfxParamPropMin))
    std::cout << " range [" << valueText(p.props, kOfxParamPropMin) << " .. "
              << valueText(p.props, kOfxParamPropMax) << "]";
  // The slider's span, where it is narrower than what may be typed.
  if (p.props.has(kOfxParamPropDisplayMin) && p.props.has(kOfxParamPropDisplayMax)) {
    const std::string low = valueText(p.props, kOfxParamPropDisplayMin), high = valueText(p.props, kOfxParamPropDisplayMax);
    // The comparison is on the printed text, so the slider is shown only when its bounds would
    // print differently from the hard range.
    if (low != valueText(p.props, kOfxParamPropMin) || high != valueText(p.props, kOfxParamPropMax))
      std::cout << " slider [" << low << " .. " << high << "]";
  }
  // A choice with no options prints no braces.
  if (p.props.has(kOfxParamPropChoiceOption) && p.props.dimension(kOfxParamPropChoiceOption) > 0)
    std::cout << " options {" << valueText(p.props, kOfxParamPropChoiceOption) << "}";
  const std::string parent = p.props.getString(kOfxParamPropParent);
  if (!parent.empty()) std::cout << " in " << parent;
  std::cout << "\n";
}

}  // namespace

int runDescribe(const CliOptions& options) {
  HostConfig config;
  // Exit codes: 2 for an unknown host, 1 for a binary that will not load, and otherwise 0, even
  // when describing a plug-in fails.
  if (!HostConfig::byName(options.host, config)) {
    std::cerr << "unknown host \"" << options.host << "\"\n";
    return 2;
  }
  TestHost host(config);
  std::string error;
  if (!host.loadBinary(options.bundle, &error)) {
    std::cerr << "error: " << error << "\n";
    return 1;
  }
  std::cout << "binary: " << host.binaryPath() << "\n";
  std::cout << "host:   " << (config.provideHostDescription ? config.name : "(no host description)") << "\n";
  std::cout << "plug-ins: " << host.pluginCount() << "\n";
  for (int i = 0; i < host.pluginCount(); ++i) {
    const PluginRecord& r = host.plugins()[i];
    std::cout << "  [" << i << "] " << r.identifier << " version " << r.versionMajor << "." << r.versionMinor
              << ", API " << r.api << " " << r.apiVersion << "\n";
    // Every plug-in in the binary is listed, but only index 0 is described, and describeAll is
    // called at that point.
    if (i > 0) continue;  // one plug-in at a time is driven through the actions
    OfxStatus status = host.describeAll();
    if (status != kOfxStatOK) {
      std::cout << "    describe failed with status " << status << "\n";
      continue;
    }
    const PropertySet& d = host.descriptor().props;
    std::cout << "    label:    " << d.getString(kOfxPropLabel) << "\n";
    std::cout << "    grouping: " << d.getString(kOfxImageEffectPluginPropGrouping) << "\n";
    std::cout << "    contexts: " << joined(d.getStrings(kOfxImageEffectPropSupportedContexts)) << "\n";
    // Each described context prints its own clips and parameters, since its descriptor is fetched
    // separately.
    for (const auto& context : host.describedContexts()) {
      const Effect& e = host.contextDescriptor(context);
      std::cout << "    context " << context << "\n      clips: " << joined(e.clipNames()) << "\n";
      for (const auto& p : e.params.params) printParam(*p);
    }
  }
  // Violations are reported but do not change the exit code.
  if (!host.violations().empty()) std::cout << "host-side violations:\n" << host.violations().describe();
  return 0;
}

}  // namespace orvix::testhost::cli
