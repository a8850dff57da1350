/*
 * Keeps a process-wide map from effect name to definition pointer, never owning or deleting the
 * definitions, in function-local statics so the map and its mutex are built on first use. Each
 * public operation locks that one mutex before touching the map, which lets registration, lookup
 * and removal come from different threads.
 */
#include "definition/EffectDefinitionRegistry.h"

#include "core/Logger.h"

std::unordered_map<std::string, XMLEffectDefinition*>& EffectDefinitionRegistry::definitions() {
    static std::unordered_map<std::string, XMLEffectDefinition*> table;
    return table;
}

std::mutex& EffectDefinitionRegistry::mutex() {
    static std::mutex lock;
    return lock;
}

void EffectDefinitionRegistry::registerDefinition(const std::string& effectName, XMLEffectDefinition* definition) {
    if (definition == nullptr) {
        Logger::getInstance().log(LOG_ERROR, "EffectDefinitionRegistry::registerDefinition called with null definition for %s",
                                  effectName.c_str());
        return;
    }
    std::lock_guard<std::mutex> guard(mutex());
    definitions()[effectName] = definition;
    // The registry lock is always taken before the log's, never the other way round.
    Logger::getInstance().log(LOG_DEBUG, "EffectDefinitionRegistry registered definition for '%s'", effectName.c_str());
}

void EffectDefinitionRegistry::unregisterDefinition(const std::string& effectName,
                                                    const XMLEffectDefinition* definition) {
    std::lock_guard<std::mutex> guard(mutex());
    const auto found = definitions().find(effectName);
    // Comparing the pointer means an owner releasing a definition that has since been replaced
    // leaves the newer entry in place.
    if (found != definitions().end() && found->second == definition) definitions().erase(found);
    // Swapping with an empty map releases the bucket storage that erase alone keeps.
    if (definitions().empty()) std::unordered_map<std::string, XMLEffectDefinition*>().swap(definitions());
}

XMLEffectDefinition* EffectDefinitionRegistry::find(const std::string& effectName) {
    std::lock_guard<std::mutex> guard(mutex());
    const auto found = definitions().find(effectName);
    return found == definitions().end() ? nullptr : found->second;
}

std::size_t EffectDefinitionRegistry::size() {
    std::lock_guard<std::mutex> guard(mutex());
    return definitions().size();
}
