// <ui>, <pages> and the pages synthesised from groups for hosts that show pages.
#include <set>
#include <stdexcept>

#include <pugixml.hpp>

#include "core/Logger.h"
#include "definition/XMLEffectDefinition.h"
#include "definition/XmlReading.h"

using OFX::elementText;
using OFX::readFlag;
using OFX::readText;

namespace {
// A column holds five slots; getParameterColumnWidth says how many a parameter takes.
constexpr int kSlotsPerColumn = 5;
// Synthesized pages open a new page once a group would push the column count past six.
constexpr int kColumnsPerPage = 6;
}  // namespace

// Returns the text of a reference element after checking it; an empty text throws `emptyMessage`,
// and a name hasParameter rejects throws `missingPrefix` followed by the name.
std::string XMLEffectDefinition::checkedParameterReference(const pugi::xml_node& referenceNode,
                                                           const char* emptyMessage,
                                                           const char* missingPrefix) const {
    const std::string referenced = elementText(referenceNode);
    if (referenced.empty()) throw std::runtime_error(emptyMessage);
    if (!hasParameter(referenced)) throw std::runtime_error(missingPrefix + referenced);
    return referenced;
}

void XMLEffectDefinition::parseUI(const pugi::xml_node& uiNode) {
    Logger& logger = Logger::getInstance();
    logger.log(LOG_INFO, "XMLEffectDefinition::parseUI called");

    // Top-level references are kept in document order; repeats are neither rejected nor merged.
    for (const pugi::xml_node reference : uiNode.children("parameter")) {
        topLevelParameters.push_back(checkedParameterReference(
            reference, "Top-level parameter reference in <ui> cannot be empty",
            "Referenced top-level parameter does not exist: "));
    }
    if (!topLevelParameters.empty())
        logger.log(LOG_INFO, "Parsed %zu top-level parameters in <ui>", topLevelParameters.size());

    for (const pugi::xml_node groupNode : uiNode.children("group")) {
        UIGroup group;
        group.name = readText(groupNode, "name");
        group.tooltip = readText(groupNode, "tooltip");
        group.open = readFlag(groupNode, "open", true);
        if (group.name.empty()) throw std::runtime_error("group must have a name attribute");

        // A group may have both columns and direct parameters; columns are read first, then direct
        // references, each list in document order.
        const bool hasColumns = static_cast<bool>(groupNode.child("column"));
        const bool hasDirectParameters = static_cast<bool>(groupNode.child("parameter"));
        if (hasColumns) {
            for (const pugi::xml_node columnNode : groupNode.children("column")) {
                UIColumn column;
                column.name = readText(columnNode, "name");
                column.tooltip = readText(columnNode, "tooltip");
                if (column.name.empty()) throw std::runtime_error("Column must have a name attribute");
                for (const pugi::xml_node reference : columnNode.children("parameter")) {
                    column.parameters.push_back(checkedParameterReference(
                        reference, "Parameter reference cannot be empty", "Referenced parameter does not exist: "));
                }
                group.columns.push_back(column);
            }
        }
        if (hasDirectParameters) {
            for (const pugi::xml_node reference : groupNode.children("parameter")) {
                group.parameters.push_back(checkedParameterReference(
                    reference, "Parameter reference cannot be empty", "Referenced parameter does not exist: "));
            }
        }
        // A group with neither throws; group names are not checked for repeats here.
        if (!hasColumns && !hasDirectParameters)
            throw std::runtime_error("group must contain either columns or direct parameter references");
        groups.push_back(group);
    }
    logger.log(LOG_INFO, "XMLEffectDefinition::parseUI completed, parsed %d groups", static_cast<int>(groups.size()));
}

// Group references are checked against the groups parseUI already stored, so <ui> must be parsed
// before <pages> or every group reference fails.
void XMLEffectDefinition::parsePages(const pugi::xml_node& pagesNode) {
    Logger& logger = Logger::getInstance();
    logger.log(LOG_INFO, "XMLEffectDefinition::parsePages called");
    std::set<std::string> groupNames;
    for (const UIGroup& group : groups) groupNames.insert(group.name);

    for (const pugi::xml_node pageNode : pagesNode.children("page")) {
        PageDefinition page;
        page.name = readText(pageNode, "name");
        if (page.name.empty()) throw std::runtime_error("<page> must have a name attribute");
        // Items keep document order; a group or <top-level/> may appear more than once and on
        // several pages. Text and comment nodes are skipped, and any other element throws.
        for (const pugi::xml_node child : pageNode.children()) {
            if (child.type() != pugi::node_element) continue;
            const std::string element = child.name();
            if (element == "group") {
                const std::string groupName = elementText(child);
                if (groupName.empty())
                    throw std::runtime_error("<group> reference in <page> '" + page.name + "' cannot be empty");
                if (groupNames.count(groupName) == 0) {
                    throw std::runtime_error("Unknown group '" + groupName + "' referenced in <page> '" + page.name +
                                             "'. Available groups: " + joinGroupNames());
                }
                page.items.push_back({PageItem::Group, groupName});
            } else if (element == "top-level") {
                page.items.push_back({PageItem::TopLevel, std::string()});
            } else {
                throw std::runtime_error("Unknown element <" + element + "> in <page> '" + page.name +
                                         "'. Valid elements: <group>, <top-level/>");
            }
        }
        logger.log(LOG_INFO, "  Page '%s': %zu items", page.name.c_str(), page.items.size());
        pages.push_back(page);
    }
    logger.log(LOG_INFO, "XMLEffectDefinition::parsePages completed, parsed %zu pages", pages.size());
}

int XMLEffectDefinition::getParameterColumnWidth(const std::string& parameterName) const {
    const auto found = parameterIndex.find(parameterName);
    // Unknown names, and an index past the end of parameters, count as one slot.
    if (found == parameterIndex.end() || found->second >= parameters.size()) return 1;
    const std::string& type = parameters[found->second].type;
    // vec2 and choice parameters take two slots; every other type takes one.
    return (type == "vec2" || type == "choice") ? 2 : 1;
}

std::string XMLEffectDefinition::joinGroupNames() const {
    // Sorting through a set lists the names alphabetically with repeats merged, for the
    // unknown-group error.
    std::set<std::string> sorted;
    for (const UIGroup& group : groups) sorted.insert(group.name);
    std::string joined;
    for (const std::string& groupName : sorted) {
        if (!joined.empty()) joined += ", ";
        joined += "'" + groupName + "'";
    }
    return joined;
}

// Packs parameters greedily into columns of kSlotsPerColumn slots in the given order, never
// splitting one across columns. With widths 2, 2 and 2 the first two fill 4 slots and the third
// would make 6, so it starts a second column and the result is 2. An empty list still counts as
// one column.
int XMLEffectDefinition::columnCount(const std::vector<std::string>& parameterNames) const {
    int columns = 1;
    int filled = 0;
    for (const std::string& parameterName : parameterNames) {
        const int slots = getParameterColumnWidth(parameterName);
        if (filled + slots <= kSlotsPerColumn) {
            filled += slots;
        } else {
            ++columns;
            filled = slots;
        }
    }
    return columns;
}

// Builds pages only when <pages> gave none and there is something to show. The first page is
// "Main", later ones "Page 2", "Page 3" and so on; top-level parameters open the first page, then
// each group is placed whole in turn.
void XMLEffectDefinition::synthesizeDefaultPages() {
    if (!pages.empty() || (groups.empty() && topLevelParameters.empty())) return;
    Logger& logger = Logger::getInstance();
    logger.log(LOG_INFO, "synthesizeDefaultPages: auto-generating page layout from %zu groups", groups.size());

    PageDefinition current {"Main", {}};
    int pageNumber = 1;
    int columnsUsed = 0;
    // closePage stores a copy of current, so current can be reassigned for the next page
    // afterwards.
    auto closePage = [&]() {
        logger.log(LOG_INFO, "  Synthesized page '%s' with %zu group(s), %d columns", current.name.c_str(),
                   current.items.size(), columnsUsed);
        pages.push_back(current);
    };

    if (!topLevelParameters.empty()) {
        current.items.push_back({PageItem::TopLevel, std::string()});
        columnsUsed = columnCount(topLevelParameters);
    }
    for (const UIGroup& group : groups) {
        // A group's columns are flattened, column parameters first and direct ones after, and
        // repacked by columnCount, so the authored column split does not count here.
        std::vector<std::string> groupParameters;
        for (const UIColumn& column : group.columns)
            groupParameters.insert(groupParameters.end(), column.parameters.begin(), column.parameters.end());
        groupParameters.insert(groupParameters.end(), group.parameters.begin(), group.parameters.end());
        const int groupColumns = columnCount(groupParameters);
        // With 4 columns used, a 3-column group would make 7, so the page is closed and the group
        // starts the next one; the columnsUsed check keeps an empty page from being closed, so a
        // group wider than six still gets a page to itself.
        if (columnsUsed >= 1 && columnsUsed + groupColumns > kColumnsPerPage) {
            closePage();
            ++pageNumber;
            current = PageDefinition {"Page " + std::to_string(pageNumber), {}};
            columnsUsed = 0;
        }
        current.items.push_back({PageItem::Group, group.name});
        columnsUsed += groupColumns;
    }
    // The last page is still open after the loop and is stored here.
    if (!current.items.empty()) closePage();
    logger.log(LOG_INFO, "synthesizeDefaultPages: created %zu page(s) from %zu groups", pages.size(), groups.size());
}
