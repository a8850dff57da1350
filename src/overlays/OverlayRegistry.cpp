/*
 * Keeps, for the whole process, each effect's overlay definitions and coordinate mode by name,
 * plus the active effect's name, all read and written under one mutex.
 */
#include "overlays/OverlayRegistry.h"

#include "core/Logger.h"

OverlayRegistry& OverlayRegistry::instance()
{
    // A function-local static, created on the first call and shared by every caller.
    static OverlayRegistry registry;
    return registry;
}

void OverlayRegistry::registerOverlays(const std::string& effectName, const std::vector<OverlayDefinition>& definitions,
                                       OverlayCoordinates coordinateMode)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Copies the definitions; a second registration under the same name replaces the first.
        entries_[effectName] = Entry{definitions, coordinateMode};
    }
    Logger::getInstance().log(LOG_INFO, "Registered %zu overlays for effect '%s' (coordSystem=%d)", definitions.size(),
                              effectName.c_str(), static_cast<int>(coordinateMode));
}

void OverlayRegistry::setActiveEffect(const std::string& effectName)
{
    std::lock_guard<std::mutex> guard(lock_);
    activeEffect_ = effectName;
}

std::string OverlayRegistry::getActiveEffect() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return activeEffect_;
}

bool OverlayRegistry::find(const std::string& effectName, Entry& entry) const
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = entries_.find(effectName);
    if (found == entries_.end()) {
        return false;
    }
    // Copied while the lock is held, so later registrations leave the caller's entry unchanged.
    entry = found->second;
    return true;
}
