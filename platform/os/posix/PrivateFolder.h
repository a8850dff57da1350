#pragma once
// Folders that only the running user may change. User data kept where another user could have
// made the folder first (or could swap it for a link) can be planted, read or redirected by
// them: such a folder is refused rather than used.

#include <string>

namespace orvix::os::posix {

// "" when `path` is a folder itself (not a link to one) owned by this process's effective user,
// which neither its group nor others may write to; otherwise what is wrong, naming the path.
std::string privateFolderProblem(const std::string& path);

// The home folder the user database gives this process's effective user; "" when it has none.
std::string accountHomeFolder();

}  // namespace orvix::os::posix
