#pragma once
// How the plug-in names itself to hosts.

#include <string>

// "com.dezarazidiza." + the file stem of an effect's XML path (the text after the last '/' or
// '\', cut at its last '.'). The stem, not the effect's display name, so that renaming an effect
// never breaks projects that stored the identifier.
std::string buildPluginIdentifier(const std::string& xmlFilePath);

// Where the effect's definition would sit inside its installed bundle on this system, with forward
// slashes: "<OpenFX plug-in folder>/<id>.ofx.bundle/Contents/effects/<id>.xml". Names things
// (the identifier, the log); never opened.
std::string installedXmlPath(const std::string& effectId);

// Where the effect's definition sits in the bundle the plug-in binary was actually loaded from:
// a bundle holds its binary in Contents/<architecture>/, so "<Contents>/effects/<id>.xml", with
// forward slashes. installedXmlPath when the binary's path is unknown or has no two folders above
// the file. Names things (the identifier, the log); never opened.
std::string bundleXmlPath(const std::string& modulePath, const std::string& effectId);

// The effect id as fixed at build time, without surrounding double quotes when a build system
// handed it over quoted.
std::string unquotedEffectId(const std::string& effectIdConstant);
