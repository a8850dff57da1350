#include "audio/AnalysisProgram.h"

#include "os/Os.h"
#include "os/RegularFile.h"

std::string analysisProgramLocation() {
    // %APPDATA% on Windows; elsewhere the same folder the user's presets live in.
    const std::string appData = orvix::os::appDataFolder();
    if (appData.empty()) return "";
    using orvix::os::joinPath;
    return joinPath(joinPath(joinPath(appData, "devezuzedi"), "tools"), "quillon_audio.exe");
}

std::string getSidecarPath(const std::string& audioPath) {
    const std::size_t dot = audioPath.find_last_of('.');
    const std::string stem = dot == std::string::npos ? audioPath : audioPath.substr(0, dot);
    return stem + ".quillon_audio";
}

std::string trimmedAudioPath(const std::string& audioPath) {
    const char* const blanks = " \t\r\n";
    const std::size_t first = audioPath.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    return audioPath.substr(first, audioPath.find_last_not_of(blanks) - first + 1);
}

std::string checkedAudioPathForProgram(const std::string& audioPath, std::string& error) {
    error.clear();
    const std::string path = trimmedAudioPath(audioPath);
    if (path.empty()) {
        error = "no audio file given";
        return "";
    }
    for (const char c : path) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || byte < 0x20 || byte == 0x7f) {
            error = "the audio file path holds a double quote or a control character";
            return "";
        }
    }
    // Opened, not only looked at: a FIFO or a device named as the audio file is refused here
    // without ever blocking, and the program is never handed something it cannot read.
    orvix::os::FileReadStatus status = orvix::os::FileReadStatus::Ok;
    if (!orvix::os::RegularFile::open(path, &status).isOpen()) {
        switch (status) {
            case orvix::os::FileReadStatus::NotFound: error = "audio file not found: " + path; break;
            case orvix::os::FileReadStatus::NotRegularFile: error = "not a regular file: " + path; break;
            default: error = "audio file cannot be read: " + path; break;
        }
        return "";
    }
    return path;
}

std::string buildAnalysisCommandLine(const std::string& programPath, const std::string& audioPath,
                                     const std::string& extraArguments) {
    // Under the usual Windows rules a backslash run before a quote escapes it unless doubled; only
    // the run at the end of the path meets a quote (the path holds none itself).
    std::size_t trailing = 0;
    while (trailing < audioPath.size() && audioPath[audioPath.size() - 1 - trailing] == '\\') ++trailing;
    std::string commandLine = "\"" + programPath + "\" --input \"" + audioPath + std::string(trailing, '\\') + "\"";
    if (!extraArguments.empty()) commandLine += " " + extraArguments;
    return commandLine;
}

std::vector<std::string> buildAnalysisArguments(const std::string& audioPath, const std::string& extraArguments) {
    std::vector<std::string> arguments = {"--input", audioPath};
    std::size_t begin = 0;
    while (begin < extraArguments.size()) {
        const std::size_t end = std::min(extraArguments.find(' ', begin), extraArguments.size());
        if (end > begin) arguments.push_back(extraArguments.substr(begin, end - begin));
        begin = end + 1;
    }
    return arguments;
}
