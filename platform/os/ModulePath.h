#pragma once
// Where the module that holds this code was loaded from: the plug-in binary inside its bundle when
// a host loaded it, the program itself when the code is linked into one.

#include <string>

namespace orvix::os {

// The module's file path as the system knows it (forward slashes); "" when the system cannot say.
std::string thisModulePath();

}  // namespace orvix::os
