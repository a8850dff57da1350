#pragma once
// What the plug-in fixes about the external analysis program: where it is installed, how it is
// started for an audio file, and which audio paths may be handed to it at all.

#include <string>
#include <vector>

// "<APPDATA>\devezuzedi\tools\quillon_audio.exe" on Windows ("" when APPDATA is unset); elsewhere
// the same below the user's application-data folder (APPDATA, else XDG_CONFIG_HOME, else
// ~/.config), joined with "/".
std::string analysisProgramLocation();

// The analysis file written beside an audio file: the text before the last '.' of the whole
// path (the whole path when it has none) followed by ".quillon_audio".
std::string getSidecarPath(const std::string& audioPath);

// The audio path as the program is given it, and as its analysis file is looked for beside it:
// blanks (spaces, tabs, line ends) removed at both ends.
std::string trimmedAudioPath(const std::string& audioPath);

// The audio path as it may be given to the program: trimmed at both ends, an existing regular
// file, no double quote and no control character. "" with `error` set otherwise.
std::string checkedAudioPathForProgram(const std::string& audioPath, std::string& error);

// The command line handed to the system as one string (and logged):
//   "<program>" --input "<audio>"[ <extra arguments>]
// A backslash run just before the closing quote of the audio path is doubled, so it cannot
// escape that quote.
std::string buildAnalysisCommandLine(const std::string& programPath, const std::string& audioPath,
                                     const std::string& extraArguments);

// The same run as an argument vector (without the program): --input, the audio path as one
// element, then the extra arguments split at spaces.
std::vector<std::string> buildAnalysisArguments(const std::string& audioPath, const std::string& extraArguments);
