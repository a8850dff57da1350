#pragma once
// The definition's parameters as host parameters: one creator per parameter type, and the two
// layouts that place them (pages with whole Flame tabs, or one page with groups).

#include <string>

#include "definition/XMLEffectDefinition.h"
#include "ofxsImageEffectDescriptor.h"
#include "plugin/GenericEffectFactory.h"

class XMLParameterManager {
public:
    // Creates the parameter of that name with the creator of its type. Throws
    // std::out_of_range for a name the definition does not hold. Returns the new descriptor,
    // or nullptr when the type has no creator or the name clashes with another kind.
    OFX::ParamDescriptor* createParameter(const std::string& name, const XMLEffectDefinition& def,
                                          OFX::ImageEffectDescriptor& desc);

    // Page path: pages in order, parameters created as their group is placed, each page padded
    // to whole tabs of 6 columns. False after any error (logged).
    bool createAndOrganizeWithPages(XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc, PageMap& pages);
    // Legacy path: every parameter in definition order on page "Main", then the groups.
    bool createParameters(const XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc, PageMap& pages);
    bool organizeUI(const XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc, PageMap& pages);

    // Slots a parameter takes in a column of 5; 1 for a name the definition does not hold.
    int getColumnWidth(const XMLEffectDefinition& def, const std::string& name) const;

    OFX::DoubleParamDescriptor* createDoubleParam(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::IntParamDescriptor* createIntParam(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::BooleanParamDescriptor* createBooleanParam(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::ChoiceParamDescriptor* createChoiceParam(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::RGBParamDescriptor* createColorParam(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::RGBAParamDescriptor* createColorRGBAParam(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::Double2DParamDescriptor* createVec2Param(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::Double3DParamDescriptor* createVec3Param(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::StringParamDescriptor* createStringParam(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::StringParamDescriptor* createFilePathParam(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::PushButtonParamDescriptor* createPushButtonParam(const ParameterDefinition& p,
                                                          OFX::ImageEffectDescriptor& desc);
    OFX::ParametricParamDescriptor* createCurveParam(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc);
    OFX::PageParamDescriptor* createPageParam(const std::string& pageName, OFX::ImageEffectDescriptor& desc);

private:
    // The creator for a type, or nullptr (nothing defined) for a type without one.
    OFX::ParamDescriptor* dispatch(const ParameterDefinition& p, OFX::ImageEffectDescriptor& desc, bool* supported);
    int columnCount(const XMLEffectDefinition& def, const std::vector<std::string>& names) const;
};
