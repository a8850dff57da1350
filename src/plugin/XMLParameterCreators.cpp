// One creator per parameter type: defines the host parameter and sets what the definition says.
// Placement (group, page) is the layout's business.
#include "core/Logger.h"
#include "plugin/ParameterRules.h"
#include "plugin/XMLParameterManager.h"

namespace {

// Uses the same text for the label and for both the short and the long label the host may show.
void setAllLabels(OFX::ParamDescriptor& descriptor, const std::string& label)
{
    descriptor.setLabels(label, label, label);
}

// A name already defined with another kind (for example a definition parameter named like one of
// the framework's own) yields no descriptor; say so and skip it rather than fail the effect.
template <class D>
D* labelledOrReported(D* descriptor, const ParameterDefinition& p)
{
    if (descriptor == nullptr) {
        Logger::getInstance().log(LOG_ERROR,
                                  "Parameter '%s' (type '%s') clashes with another parameter of that name; skipped",
                                  p.name.c_str(), p.type.c_str());
        return nullptr;
    }
    // Labels are set only after a successful define, so a skipped name leaves any existing
    // descriptor's labels as they were.
    setAllLabels(*descriptor, p.label);
    return descriptor;
}

void setDigitsFor(OFX::BaseDoubleParamDescriptor& descriptor, double increment)
{
    // A step of zero or less, or NaN, leaves the host's own digit setting in place.
    if (const std::optional<int> digits = digitsForIncrement(increment)) {
        descriptor.setDigits(*digits);
    }
}

// Used for a vector component that has no matching x, y or z: it starts at 0, with range 0 to 1.
const ChannelValues kVectorFallback {0.0, 0.0, 1.0};

// A colour channel the definition leaves out starts black, and alpha opaque.
double channelDefault(const ParameterDefinition& p, const char* channel, double fallback = 0.0)
{
    // Only the default of the lookup is used; the range in the fallback never reaches the host.
    return componentChannel(p, channel, ChannelValues {fallback, 0.0, 1.0}).defaultValue;
}

}  // namespace

OFX::DoubleParamDescriptor* XMLParameterManager::createDoubleParam(const ParameterDefinition& p,
                                                                   OFX::ImageEffectDescriptor& desc)
{
    OFX::DoubleParamDescriptor* param = labelledOrReported(desc.defineDoubleParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    // Range, display range, default and step pass through as the definition holds them. Digits
    // follow from the step, so 0.001 gives 3.
    param->setRange(p.minValue, p.maxValue);
    param->setDisplayRange(p.displayMin, p.displayMax);
    param->setDefault(p.defaultValue);
    param->setIncrement(p.increment);
    setDigitsFor(*param, p.increment);
    param->setHint(hintWithResolutionSuffix(p.hint, p.resDependent));
    return param;
}

OFX::IntParamDescriptor* XMLParameterManager::createIntParam(const ParameterDefinition& p,
                                                             OFX::ImageEffectDescriptor& desc)
{
    OFX::IntParamDescriptor* param = labelledOrReported(desc.defineIntParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    // Each bound is truncated toward zero and clamped: a minimum of -2.7 becomes -2, 1e12 becomes
    // INT_MAX and NaN becomes 0. No step or digits are set for ints.
    param->setRange(truncateToInt(p.minValue), truncateToInt(p.maxValue));
    param->setDisplayRange(truncateToInt(p.displayMin), truncateToInt(p.displayMax));
    param->setDefault(truncateToInt(p.defaultValue));
    param->setHint(hintWithResolutionSuffix(p.hint, p.resDependent));
    return param;
}

OFX::BooleanParamDescriptor* XMLParameterManager::createBooleanParam(const ParameterDefinition& p,
                                                                     OFX::ImageEffectDescriptor& desc)
{
    OFX::BooleanParamDescriptor* param = labelledOrReported(desc.defineBooleanParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    // Booleans take the plain hint, with no resolution suffix, and their default comes from
    // defaultBool rather than defaultValue.
    param->setHint(p.hint);
    param->setDefault(p.defaultBool);
    return param;
}

OFX::ChoiceParamDescriptor* XMLParameterManager::createChoiceParam(const ParameterDefinition& p,
                                                                   OFX::ImageEffectDescriptor& desc)
{
    // The lookup must run before defineChoiceParam, because after a successful define the name has
    // a descriptor and the test could no longer tell a second definition from a first one.
    const bool redefined = desc.getParamDescriptor(p.name) != nullptr;
    OFX::ChoiceParamDescriptor* param = labelledOrReported(desc.defineChoiceParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    param->setHint(p.hint);
    // Options append: a second definition of the name would otherwise list both definitions'
    // options. The later definition wins, as it does for every other property.
    if (redefined) {
        param->resetOptions();
    }
    // The host stores the option's position; the definition's option values mean nothing to it.
    for (const ChoiceOption& option : p.options) {
        param->appendOption(option.label, option.label);
    }
    // The default is an option position: 2.9 truncates to 2, the third option. It is set after the
    // options so that the position exists when it is set.
    param->setDefault(truncateToInt(p.defaultValue));
    return param;
}

OFX::RGBParamDescriptor* XMLParameterManager::createColorParam(const ParameterDefinition& p,
                                                               OFX::ImageEffectDescriptor& desc)
{
    OFX::RGBParamDescriptor* param = labelledOrReported(desc.defineRGBParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    param->setHint(p.hint);
    // Each channel is found by exact name among the components, so components named "R" or "red"
    // are ignored and the channel starts at 0.
    param->setDefault(channelDefault(p, "r"), channelDefault(p, "g"), channelDefault(p, "b"));
    return param;
}

OFX::RGBAParamDescriptor* XMLParameterManager::createColorRGBAParam(const ParameterDefinition& p,
                                                                    OFX::ImageEffectDescriptor& desc)
{
    OFX::RGBAParamDescriptor* param = labelledOrReported(desc.defineRGBAParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    param->setHint(p.hint);
    // Example: components r = 1 and a = 0.5 alone give the default (1, 0, 0, 0.5).
    param->setDefault(channelDefault(p, "r"), channelDefault(p, "g"), channelDefault(p, "b"),
                      channelDefault(p, "a", 1.0));
    return param;
}

OFX::Double2DParamDescriptor* XMLParameterManager::createVec2Param(const ParameterDefinition& p,
                                                                   OFX::ImageEffectDescriptor& desc)
{
    OFX::Double2DParamDescriptor* param = labelledOrReported(desc.defineDouble2DParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    // With the plain double type the host is told to treat the pair as two numbers, not as a
    // position or a size.
    param->setDoubleType(OFX::eDoubleTypePlain);
    const ChannelValues x = componentChannel(p, "x", kVectorFallback);
    const ChannelValues y = componentChannel(p, "y", kVectorFallback);
    // setRange takes both minima first and then both maxima. The display range repeats the hard
    // range, so a vector cannot have a narrower slider range.
    param->setRange(x.minValue, y.minValue, x.maxValue, y.maxValue);
    param->setDisplayRange(x.minValue, y.minValue, x.maxValue, y.maxValue);
    param->setDefault(x.defaultValue, y.defaultValue);
    // The step and digits come from the first component only, whatever its name; with no
    // components the host's defaults stay.
    if (!p.components.empty()) {
        const double increment = p.components.front().increment;
        param->setIncrement(increment);
        setDigitsFor(*param, increment);
    }
    param->setHint(hintWithResolutionSuffix(p.hint, p.resDependent));
    return param;
}

OFX::Double3DParamDescriptor* XMLParameterManager::createVec3Param(const ParameterDefinition& p,
                                                                   OFX::ImageEffectDescriptor& desc)
{
    OFX::Double3DParamDescriptor* param = labelledOrReported(desc.defineDouble3DParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    // Unlike vec2, no double type, step or digits are set here, so the host's defaults apply to
    // those.
    const ChannelValues x = componentChannel(p, "x", kVectorFallback);
    const ChannelValues y = componentChannel(p, "y", kVectorFallback);
    const ChannelValues z = componentChannel(p, "z", kVectorFallback);
    param->setRange(x.minValue, y.minValue, z.minValue, x.maxValue, y.maxValue, z.maxValue);
    param->setDisplayRange(x.minValue, y.minValue, z.minValue, x.maxValue, y.maxValue, z.maxValue);
    param->setDefault(x.defaultValue, y.defaultValue, z.defaultValue);
    param->setHint(hintWithResolutionSuffix(p.hint, p.resDependent));
    return param;
}

OFX::StringParamDescriptor* XMLParameterManager::createStringParam(const ParameterDefinition& p,
                                                                   OFX::ImageEffectDescriptor& desc)
{
    OFX::StringParamDescriptor* param = labelledOrReported(desc.defineStringParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    param->setHint(p.hint);
    param->setDefault(p.defaultString);
    return param;
}

OFX::StringParamDescriptor* XMLParameterManager::createFilePathParam(const ParameterDefinition& p,
                                                                     OFX::ImageEffectDescriptor& desc)
{
    // Built on the string creator, so the label, hint and default are set the same way, and a name
    // clash skips both.
    OFX::StringParamDescriptor* param = createStringParam(p, desc);
    if (param == nullptr) {
        return nullptr;
    }
    param->setStringType(OFX::eStringTypeFilePath);
    // mustExist is passed to the host as whether the chosen path has to exist already.
    param->setFilePathExists(p.mustExist);
    return param;
}

OFX::PushButtonParamDescriptor* XMLParameterManager::createPushButtonParam(const ParameterDefinition& p,
                                                                           OFX::ImageEffectDescriptor& desc)
{
    OFX::PushButtonParamDescriptor* param = labelledOrReported(desc.definePushButtonParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    // Buttons carry only a label and a hint: they have no value to default.
    param->setHint(p.hint);
    return param;
}

OFX::ParametricParamDescriptor* XMLParameterManager::createCurveParam(const ParameterDefinition& p,
                                                                      OFX::ImageEffectDescriptor& desc)
{
    const bool redefined = desc.getParamDescriptor(p.name) != nullptr;
    OFX::ParametricParamDescriptor* param = labelledOrReported(desc.defineParametricParam(p.name), p);
    if (param == nullptr) {
        return nullptr;
    }
    param->setHint(p.hint);
    // Every curve spans 0 to 1 in one dimension, whatever range the definition gives.
    param->setRange(0.0, 1.0);
    param->setDimension(1);
    // Control points add up and a descriptor cannot drop them: points for a second definition
    // of the name would leave the host a curve with every point twice.
    if (redefined) {
        Logger::getInstance().log(LOG_ERROR, "Curve '%s' is defined more than once; it keeps its first shape",
                                  p.name.c_str());
        return param;
    }
    // A host without the parametric suite still gets the curve; it starts as the host's own
    // default shape instead of ours.
    if (!param->supportsControlPoints()) {
        Logger::getInstance().log(LOG_INFO, "Curve '%s': host cannot take default control points; using its default",
                                  p.name.c_str());
        return param;
    }
    // Points go on curve 0 at time 0, and the final false adds them without making a key. Example:
    // ease_in adds (0, 0), (0.5, 0.25) and (1, 1).
    for (const auto& [position, value] : curveControlPoints(p.defaultShape)) {
        param->addControlPoint(0, 0.0, position, value, false);
    }
    return param;
}

OFX::PageParamDescriptor* XMLParameterManager::createPageParam(const std::string& pageName,
                                                               OFX::ImageEffectDescriptor& desc)
{
    // Pages have no ParameterDefinition, so they skip labelledOrReported; the page name is also
    // their label.
    OFX::PageParamDescriptor* page = desc.definePageParam(pageName);
    if (page == nullptr) {
        Logger::getInstance().log(LOG_ERROR, "Page '%s' clashes with another parameter of that name; skipped",
                                  pageName.c_str());
        return nullptr;
    }
    setAllLabels(*page, pageName);
    return page;
}

// Types match exactly and case-sensitively, and "float" is treated like "double". supported stays
// true when a creator returns nullptr because of a name clash, so a caller can tell an unknown
// type from a skipped clash.
OFX::ParamDescriptor* XMLParameterManager::dispatch(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc,
                                                    bool* supported)
{
    *supported = true;
    const std::string& type = p.type;
    if (type == "double" || type == "float") {
        return createDoubleParam(p, desc);
    }
    if (type == "int") {
        return createIntParam(p, desc);
    }
    if (type == "bool") {
        return createBooleanParam(p, desc);
    }
    if (type == "choice") {
        return createChoiceParam(p, desc);
    }
    if (type == "color") {
        return createColorParam(p, desc);
    }
    if (type == "vec2") {
        return createVec2Param(p, desc);
    }
    if (type == "vec3") {
        return createVec3Param(p, desc);
    }
    if (type == "color_rgba") {
        return createColorRGBAParam(p, desc);
    }
    if (type == "string") {
        return createStringParam(p, desc);
    }
    if (type == "filepath") {
        return createFilePathParam(p, desc);
    }
    if (type == "pushbutton") {
        return createPushButtonParam(p, desc);
    }
    if (type == "curve") {
        return createCurveParam(p, desc);
    }
    *supported = false;
    Logger::getInstance().log(LOG_ERROR, "Unsupported parameter type '%s' for param '%s'", type.c_str(),
                              p.name.c_str());
    return nullptr;
}

OFX::ParamDescriptor* XMLParameterManager::createParameter(const std::string& name, const XMLEffectDefinition& def,
                                                           OFX::ImageEffectDescriptor& desc)
{
    bool supported = false;
    // The supported flag is dropped here, so a caller sees nullptr both for an unknown type and
    // for a name clash.
    return dispatch(def.getParameter(name), desc, &supported);
}
