#pragma once
// What one preset action has to tell the user: the errors that made it fail and the warnings
// about values it did not take as written. Each is logged as it is added (an error as an ERROR
// entry, a warning as an ERROR entry starting "WARNING: "); the action hands the texts to the
// host at its end, so the user learns the outcome whether or not the log can be written.

#include <string>
#include <vector>

class PresetReport {
public:
    void error(const std::string& text);
    void warning(const std::string& text);

    bool failed() const { return !errors_.empty(); }
    const std::vector<std::string>& errors() const { return errors_; }
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    std::vector<std::string> errors_;
    std::vector<std::string> warnings_;
};
