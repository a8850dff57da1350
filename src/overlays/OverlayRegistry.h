#pragma once
// Which overlays each effect of the plug-in declares, written at describe and read by the
// interacts on their first draw. One per process; the active effect is the one last described.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "definition/DefinitionRecords.h"

class OverlayRegistry {
public:
    struct Entry {
        std::vector<OverlayDefinition> definitions;
        OverlayCoordinates coordinates = OverlayCoordinates::UV;
    };

    static OverlayRegistry& instance();

    // Inserts or replaces the effect's entry.
    void registerOverlays(const std::string& effectName, const std::vector<OverlayDefinition>& definitions,
                          OverlayCoordinates coordinateMode);
    void setActiveEffect(const std::string& effectName);
    std::string getActiveEffect() const;
    // A copy of the effect's entry; false when it has none.
    bool find(const std::string& effectName, Entry& entry) const;

    OverlayRegistry(const OverlayRegistry&) = delete;
    OverlayRegistry& operator=(const OverlayRegistry&) = delete;

private:
    OverlayRegistry() = default;
    // Describe writes on the main thread; the lock only keeps a host that describes from another
    // thread from tearing an entry.
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
    std::string activeEffect_;
};
