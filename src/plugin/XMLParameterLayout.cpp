// Placing the definition's parameters: the page path for hosts that show pages (Flame), the
// single-page legacy path for the others.
#include <exception>
#include <iostream>
#include <map>
#include <set>

#include "core/Logger.h"
#include "plugin/ParameterRules.h"
#include "plugin/XMLParameterManager.h"

namespace {

// Pages are padded up to a whole multiple of this many columns. For example, 8 columns used rounds
// up to 12, which means 4 padding columns and 2 tabs.
constexpr int kColumnsPerFlameTab = 6;
// Each padding column gets this many disabled boolean fillers, named "<column>_0" up to
// "<column>_4".
constexpr int kPaddingRowsPerColumn = 5;

// Collects the names in column order first, then the group's own loose parameters. Duplicates are
// kept. This is the order in which the page path creates and parents them.
std::vector<std::string> groupParameterNames(const UIGroup& group)
{
    std::vector<std::string> names;
    for (const UIColumn& column : group.columns) {
        names.insert(names.end(), column.parameters.begin(), column.parameters.end());
    }
    names.insert(names.end(), group.parameters.begin(), group.parameters.end());
    return names;
}

// The "_grp_" prefix keeps the group descriptor out of the name space of a parameter that shares
// the group's name. Returns null when the host refuses the name. Callers then leave the group's
// parameters without a parent.
OFX::GroupParamDescriptor* defineLayoutGroup(const UIGroup& group, OFX::ImageEffectDescriptor& desc)
{
    OFX::GroupParamDescriptor* groupParam = desc.defineGroupParam("_grp_" + group.name);
    if (groupParam == nullptr) {
        Logger::getInstance().log(LOG_ERROR, "Group '%s' clashes with another parameter of that name; skipped",
                                  group.name.c_str());
        return nullptr;
    }
    groupParam->setLabels(group.name, group.name, group.name);
    groupParam->setOpen(group.open);
    if (!group.tooltip.empty()) {
        groupParam->setHint(group.tooltip);
    }
    return groupParam;
}

// Flame lays pages out in tabs of 6 columns and stretches whatever a tab holds; invisible columns
// keep the effect's columns at their natural width.
void addPaddingColumn(int paddingIndex, OFX::PageParamDescriptor& page, OFX::ImageEffectDescriptor& desc)
{
    // The caller passes a running index that continues across all pages, so each padding column
    // name is unique within the descriptor.
    const std::string columnName = "_pad_" + std::to_string(paddingIndex);
    OFX::GroupParamDescriptor* column = desc.defineGroupParam(columnName);
    if (column == nullptr) {
        Logger::getInstance().log(LOG_ERROR, "Padding column '%s' clashes with another parameter; skipped",
                                  columnName.c_str());
        return;
    }
    // A single space gives the column and its fillers a blank label in all three label lengths.
    column->setLabels(" ", " ", " ");
    column->setOpen(false);
    column->setEnabled(false);
    page.addChild(*column);
    for (int row = 0; row < kPaddingRowsPerColumn; ++row) {
        const std::string rowName = columnName + "_" + std::to_string(row);
        OFX::BooleanParamDescriptor* filler = desc.defineBooleanParam(rowName);
        // A filler the host refuses is skipped, and the column keeps whatever rows did get made.
        if (filler == nullptr) {
            continue;
        }
        filler->setLabels(" ", " ", " ");
        filler->setDefault(false);
        filler->setEnabled(false);
        filler->setParent(*column);
    }
}

// The host kind a definition type becomes; eDummyParam for a type without a creator.
OFX::ParamTypeEnum hostKindOf(const std::string& type)
{
    // The map is built once per process. "double"/"float" share one kind, and so do
    // "string"/"filepath", because both names of each pair are created as the same host kind.
    static const std::map<std::string, OFX::ParamTypeEnum> kinds {
        {"double", OFX::eDoubleParam},     {"float", OFX::eDoubleParam},        {"int", OFX::eIntParam},
        {"bool", OFX::eBooleanParam},      {"choice", OFX::eChoiceParam},       {"color", OFX::eRGBParam},
        {"vec2", OFX::eDouble2DParam},     {"vec3", OFX::eDouble3DParam},       {"color_rgba", OFX::eRGBAParam},
        {"string", OFX::eStringParam},     {"filepath", OFX::eStringParam},     {"pushbutton", OFX::ePushButtonParam},
        {"curve", OFX::eParametricParam}};
    const auto found = kinds.find(type);
    // eDummyParam never equals the kind of a real descriptor. So a parameter of an unknown type is
    // never moved by definitionDescriptor.
    return found == kinds.end() ? OFX::eDummyParam : found->second;
}

// The descriptor of that name when it is the definition's own. A definition parameter that
// clashed with one of another kind was never made; the descriptor under its name belongs to
// someone else (a framework control, a page) and must stay where its owner put it.
OFX::ParamDescriptor* definitionDescriptor(const XMLEffectDefinition& def, const std::string& name,
                                           OFX::ImageEffectDescriptor& desc)
{
    // A name nothing was defined under returns null without logging. Only a kind mismatch counts
    // as a clash.
    OFX::ParamDescriptor* param = desc.getParamDescriptor(name);
    if (param == nullptr) {
        return nullptr;
    }
    // Scans every definition parameter for each lookup. The descriptor counts as the definition's
    // own only when both the name and the host kind agree.
    for (const ParameterDefinition& parameter : def.getParameters()) {
        if (parameter.name == name && hostKindOf(parameter.type) == param->getType()) {
            return param;
        }
    }
    Logger::getInstance().log(LOG_ERROR, "Parameter '%s' is not the definition's own (a clash); left in place",
                              name.c_str());
    return nullptr;
}

// Both legacy steps are public and may run alone, so each makes sure the page it places on exists.
void addMainPageIfNone(XMLParameterManager& manager, OFX::ImageEffectDescriptor& desc, PageMap& pages)
{
    // A map that already holds any page, from an earlier step or the caller, is used as it is.
    if (!pages.empty()) {
        return;
    }
    // When the host refuses the page, pages stays empty, and the callers then place groups on no
    // page.
    if (OFX::PageParamDescriptor* main = manager.createPageParam("Main", desc)) {
        pages["Main"] = main;
    }
}

}  // namespace

// def.getParameter throws std::out_of_range for a name the definition does not hold. That name
// then takes a single slot instead of failing the layout.
int XMLParameterManager::getColumnWidth(const XMLEffectDefinition& def, const std::string& name) const
{
    try {
        return columnSlotsForType(def.getParameter(name).type);
    } catch (const std::out_of_range&) {
        return 1;
    }
}

// Widths are gathered in the given name order before columnCountForWidths turns them into columns,
// so the order of names can affect the count.
int XMLParameterManager::columnCount(const XMLEffectDefinition& def, const std::vector<std::string>& names) const
{
    std::vector<int> widths;
    widths.reserve(names.size());
    for (const std::string& name : names) {
        widths.push_back(getColumnWidth(def, name));
    }
    return columnCountForWidths(widths);
}

bool XMLParameterManager::createAndOrganizeWithPages(XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc,
                                                     PageMap& pages)
{
    Logger& log = Logger::getInstance();
    try {
        log.log(LOG_INFO, "XMLParameterManager::createAndOrganizeWithPages called (interleaved definition order)");

        // A later group with the same name replaces an earlier one. The pointers refer into def's
        // group list and stay valid only while that list is unchanged.
        std::map<std::string, const UIGroup*> groupsByName;
        for (const UIGroup& group : def.getGroups()) {
            groupsByName[group.name] = &group;
        }
        // Names already handed to createParameter. A name listed in two groups, or in a group and
        // top-level, is created once and parented wherever it was placed last.
        std::set<std::string> created;
        int paddingIndex = 0;
        int userTabs = 0;

        // The name is recorded before createParameter runs. A name the definition does not hold
        // makes createParameter throw, which ends the whole pass through the outer catch and
        // returns false.
        auto createOnce = [&](const std::string& name) {
            if (created.insert(name).second) {
                createParameter(name, def, desc);
            }
        };

        for (const PageDefinition& pageDef : def.pages) {
            OFX::PageParamDescriptor* page = createPageParam(pageDef.name, desc);
            // When the host refuses a page, its items are skipped entirely. Their parameters are
            // not marked as created, so the unreferenced pass below still defines them.
            if (page == nullptr) {
                continue;
            }
            // Pages are keyed by name. A second page definition with the same name replaces the
            // first page's map entry.
            pages[pageDef.name] = page;
            int columnsUsed = 0;

            for (const PageItem& item : pageDef.items) {
                if (item.kind == PageItem::Group) {
                    auto found = groupsByName.find(item.name);
                    if (found == groupsByName.end()) {
                        log.log(LOG_ERROR, "Group '%s' not found", item.name.c_str());
                        continue;
                    }
                    const UIGroup& group = *found->second;
                    OFX::GroupParamDescriptor* groupParam = defineLayoutGroup(group, desc);
                    if (groupParam != nullptr) {
                        page->addChild(*groupParam);
                    }
                    const std::vector<std::string> names = groupParameterNames(group);
                    for (const std::string& name : names) {
                        createOnce(name);
                        // The parameter is created just before the lookup so that
                        // definitionDescriptor finds the new descriptor. If the group was refused,
                        // the parameter is created but parented to nothing.
                        OFX::ParamDescriptor* param = definitionDescriptor(def, name, desc);
                        if (param != nullptr && groupParam != nullptr) {
                            param->setParent(*groupParam);
                        }
                    }
                    // The group's columns count toward the page even when its group descriptor was
                    // refused.
                    columnsUsed += columnCount(def, names);
                } else if (item.kind == PageItem::TopLevel) {
                    for (const std::string& name : def.topLevelParameters) {
                        createOnce(name);
                        // Top-level parameters go straight onto the page, not into a group, and
                        // are added in the order of def.topLevelParameters.
                        if (OFX::ParamDescriptor* param = definitionDescriptor(def, name, desc)) {
                            page->addChild(*param);
                        }
                    }
                    if (!def.topLevelParameters.empty()) {
                        columnsUsed += columnCount(def, def.topLevelParameters);
                    }
                }
            }

            // Integer round-up to whole tabs. 0 columns gives 0, 1 to 6 give 6, and 7 gives 12. A
            // page with no items therefore gets no tabs and no padding.
            const int padded = ((columnsUsed + kColumnsPerFlameTab - 1) / kColumnsPerFlameTab) * kColumnsPerFlameTab;
            const int paddingColumns = padded - columnsUsed;
            const int tabs = padded / kColumnsPerFlameTab;
            userTabs += tabs;
            log.log(LOG_INFO, "  Page '%s': %d columns used, padding to %d (%d padding cols, %d Flame tab%s)",
                    pageDef.name.c_str(), columnsUsed, padded, paddingColumns, tabs, tabs > 1 ? "s" : "");

            // Tabs 2 and up get their own, empty overflow pages named like "Grade (2)". Only tab
            // 1's content is the page itself.
            for (int tab = 2; tab <= tabs; ++tab) {
                const std::string overflowName = pageDef.name + " (" + std::to_string(tab) + ")";
                if (OFX::PageParamDescriptor* overflow = createPageParam(overflowName, desc)) {
                    pages[overflowName] = overflow;
                }
                log.log(LOG_INFO, "    Overflow page '%s' for tab %d of %d", overflowName.c_str(), tab, tabs);
            }
            // Padding columns come after the page's own items, so they fill out its last tab.
            for (int column = 0; column < paddingColumns; ++column) {
                addPaddingColumn(paddingIndex, *page, desc);
                ++paddingIndex;
            }
        }

        // The Settings tab is counted as one more tab on top of the user pages.
        const int totalTabs = userTabs + 1;
        log.log(LOG_INFO, "  Total Flame tabs: %d (user: %d + Settings: 1)%s", totalTabs, userTabs,
                totalTabs > 5 ? " WARNING: >5 tabs triggers Flame dropdown mode!" : "");

        // A parameter no group places still reaches the host, outside any group: otherwise the
        // kernel would read 0 on page hosts where every other host gives it its default.
        int unreferenced = 0;
        // This pass only counts and logs the names no page placed. They are created in the loop
        // further down.
        for (const ParameterDefinition& parameter : def.getParameters()) {
            if (created.count(parameter.name) != 0) {
                continue;
            }
            log.log(LOG_ERROR,
                    "WARNING: Parameter '%s' defined in <parameters> but not referenced in any <ui> group or "
                    "top-level \u2014 created with no page, at its default",
                    parameter.name.c_str());
            ++unreferenced;
        }
        if (unreferenced >= 1) {
            log.log(LOG_ERROR, "WARNING: %d parameters not referenced in <ui> groups. They are created with no page "
                               "and appear on none of the plug-in's pages!",
                    unreferenced);
            // Creation follows definition order and gives no parent and no page. Inserting into
            // created makes the final log's count cover every parameter defined.
            for (const ParameterDefinition& parameter : def.getParameters()) {
                if (created.insert(parameter.name).second) {
                    createParameter(parameter.name, def, desc);
                }
            }
            log.log(LOG_ERROR, "  %d unreferenced parameters defined without a group so the effect receives their "
                               "defaults", unreferenced);
        }

        log.log(LOG_INFO, "XMLParameterManager::createAndOrganizeWithPages completed (%zu params defined)",
                created.size());
        // Missing groups and refused pages only log. False comes back only from an exception.
        return true;
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, "ERROR in createAndOrganizeWithPages: %s", error.what());
    } catch (...) {
        log.log(LOG_ERROR, "ERROR in createAndOrganizeWithPages: %s", "unknown exception");
    }
    return false;
}

bool XMLParameterManager::createParameters(const XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc,
                                           PageMap& pages)
{
    Logger& log = Logger::getInstance();
    try {
        log.log(LOG_INFO, "XMLParameterManager::createParameters called");
        // Page "Main" is made here only when no page exists. This step itself adds no parameter to
        // any page.
        addMainPageIfNone(*this, desc, pages);
        for (const ParameterDefinition& parameter : def.getParameters()) {
            bool supported = true;
            // dispatch clears the flag for a type without a creator. That warning goes to
            // std::cerr, not to the logger.
            dispatch(parameter, desc, &supported);
            if (!supported) {
                std::cerr << "Warning: Unsupported parameter type: " << parameter.type << std::endl;
            }
        }
        log.log(LOG_INFO, "XMLParameterManager::createParameters completed successfully");
        return true;
    } catch (const std::exception& error) {
        std::cerr << "Error creating parameters: " << error.what() << std::endl;
    } catch (...) {
        std::cerr << "Error creating parameters: unknown exception" << std::endl;
    }
    return false;
}

bool XMLParameterManager::organizeUI(const XMLEffectDefinition& def, OFX::ImageEffectDescriptor& desc,
                                     PageMap& pages)
{
    Logger& log = Logger::getInstance();
    try {
        log.log(LOG_INFO, "XMLParameterManager::organizeUI called");
        addMainPageIfNone(*this, desc, pages);
        // Takes the first entry in the map's own order, which need not be "Main" when pages
        // already held others. It is null when no page could be made.
        OFX::PageParamDescriptor* page = pages.empty() ? nullptr : pages.begin()->second;

        int groupCount = 0;
        int parentedCount = 0;
        for (const UIGroup& group : def.getGroups()) {
            OFX::GroupParamDescriptor* groupParam = defineLayoutGroup(group, desc);
            // When a group is refused, its parameters stay wherever they already were.
            if (groupParam == nullptr) {
                continue;
            }
            ++groupCount;
            if (page != nullptr) {
                page->addChild(*groupParam);
            }
            for (const std::string& name : groupParameterNames(group)) {
                // A parameter that was never defined, for example because createParameters did not
                // run or its type has no creator, is only noted at debug level.
                if (desc.getParamDescriptor(name) == nullptr) {
                    log.log(LOG_DEBUG, "Parameter not found: %s", name.c_str());
                    continue;
                }
                // A descriptor that belongs to a clashing kind is logged by definitionDescriptor
                // and left where its owner placed it.
                OFX::ParamDescriptor* param = definitionDescriptor(def, name, desc);
                if (param == nullptr) {
                    continue;
                }
                param->setParent(*groupParam);
                ++parentedCount;
            }
        }
        log.log(LOG_DEBUG, "Created %d UI groups with %d total parameters", groupCount, parentedCount);
        log.log(LOG_INFO, "XMLParameterManager::organizeUI completed successfully");
        return true;
    } catch (const std::exception& error) {
        log.log(LOG_ERROR, "ERROR in organizeUI: %s", error.what());
    } catch (...) {
        log.log(LOG_ERROR, "ERROR in organizeUI: %s", "unknown exception");
    }
    return false;
}
