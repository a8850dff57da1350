/*
 * Logs each error and warning at ERROR level as it is recorded, and keeps its text for the host.
 */
#include "presets/PresetReport.h"

#include "core/Logger.h"

void PresetReport::error(const std::string& text) {
    Logger::getInstance().log(LOG_ERROR, "%s", text.c_str());
    errors_.push_back(text);
}

void PresetReport::warning(const std::string& text) {
    Logger::getInstance().log(LOG_ERROR, "WARNING: %s", text.c_str());
    warnings_.push_back(text);
}
