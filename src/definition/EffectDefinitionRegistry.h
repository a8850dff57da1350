#pragma once
// Process-wide table of the parsed effect definitions by effect name. Non-owning: the
// definitions belong to whoever registered them (the factory, which lives until exit).

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

class XMLEffectDefinition;

class EffectDefinitionRegistry {
public:
    // Replaces an earlier entry of the same name. A null definition is logged and ignored.
    static void registerDefinition(const std::string& effectName, XMLEffectDefinition* definition);
    // Removes the entry of that name when it is `definition` (an owner releasing it).
    static void unregisterDefinition(const std::string& effectName, const XMLEffectDefinition* definition);
    // The registered definition, or null.
    static XMLEffectDefinition* find(const std::string& effectName);
    static std::size_t size();

private:
    static std::unordered_map<std::string, XMLEffectDefinition*>& definitions();
    static std::mutex& mutex();
};
