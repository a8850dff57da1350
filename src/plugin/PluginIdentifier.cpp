/*
 * String helpers that name the effect to hosts. They build the plug-in identifier from the XML
 * file stem and say where the definition XML lies, either in the installed bundle or beside the
 * binary that was loaded. bundleXmlPath falls back to installedXmlPath when the binary's path is
 * too shallow.
 */
#include "plugin/PluginIdentifier.h"

#include "os/Os.h"

std::string buildPluginIdentifier(const std::string& xmlFilePath)
{
    std::string stem = xmlFilePath;
    const std::size_t lastSeparator = stem.find_last_of("/\\");
    if (lastSeparator != std::string::npos) {
        stem = stem.substr(lastSeparator + 1);
    }
    // Only the last dot is cut, so "fx/Blur.v2.xml" gives the stem "Blur.v2".
    const std::size_t lastDot = stem.rfind('.');
    if (lastDot != std::string::npos) {
        stem = stem.substr(0, lastDot);
    }
    return "com.dezarazidiza." + stem;
}

std::string installedXmlPath(const std::string& effectId)
{
    std::string path = orvix::os::ofxPluginFolder() + effectId + ".ofx.bundle/Contents/effects/" + effectId + ".xml";
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::string bundleXmlPath(const std::string& modulePath, const std::string& effectId)
{
    std::string path = modulePath;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    const std::size_t fileStart = path.rfind('/');
    // A separator at position 0 means no folder lies above the file, so there is no architecture
    // folder to cut.
    if (fileStart == std::string::npos || fileStart == 0) {
        return installedXmlPath(effectId);
    }
    const std::size_t architectureStart = path.rfind('/', fileStart - 1);
    if (architectureStart == std::string::npos) {
        return installedXmlPath(effectId);
    }
    // Example: "/x/Contents/Linux-x86-64/p.ofx" cuts before "/Linux-x86-64" and gives
    // "/x/Contents/effects/<id>.xml".
    return path.substr(0, architectureStart) + "/effects/" + effectId + ".xml";
}

std::string unquotedEffectId(const std::string& effectIdConstant)
{
    if (effectIdConstant.size() >= 2 && effectIdConstant.front() == '"' && effectIdConstant.back() == '"') {
        return effectIdConstant.substr(1, effectIdConstant.size() - 2);
    }
    return effectIdConstant;
}
