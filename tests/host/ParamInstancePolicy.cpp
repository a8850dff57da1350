/*
 * Sets the rules for a parameter instance's properties. When configured, a choice parameter's
 * options and order are emptied straight away. A write check on its property set then reports
 * changes made inside render actions, refusing them if the config says so, and refuses choice
 * option changes on hosts configured to keep them. The check holds the core pointer, so it must
 * not outlive the HostCore.
 */
#include "host/ParamInstancePolicy.h"

#include "host/HostCore.h"
#include "ofxParam.h"

namespace orvix::testhost {

namespace {
bool isOptionProperty(const std::string& name) {
  return name == kOfxParamPropChoiceOption || name == kOfxParamPropChoiceOrder;
}
}  // namespace

void installParamInstancePolicy(HostCore& core, Param& param) {
  const bool isChoice = param.type == kOfxParamTypeChoice;
  if (isChoice && core.config.wipeChoiceOptions) {
    param.props.setStrings(kOfxParamPropChoiceOption, {});
    param.props.setInts(kOfxParamPropChoiceOrder, {});
  }
  HostCore* host = &core;
  // The name is copied into the check, so it does not depend on later changes to param.
  const std::string paramName = param.name;
  param.props.setWriteCheck([host, paramName, isChoice](const std::string& property) -> OfxStatus {
    ActionScope* scope = ActionScope::current();
    // The render check runs first, so the violation is recorded even when the option rule would
    // also refuse the write.
    if (scope && scope->kind == ActionKind::Render && !host->config.allowParamSetInRender) {
      host->violations.add(ViolationKind::ParamSetDuringRender,
                           property + " of " + paramName + " changed in " + scope->action);
      if (host->config.refuseParamSetInRender) return kOfxStatErrUnsupported;
    }
    if (isChoice && host->config.refuseChoiceOptionChanges && isOptionProperty(property)) {
      return kOfxStatErrUnsupported;
    }
    return kOfxStatOK;
  });
}

}  // namespace orvix::testhost
