#pragma once
// Opening a log file in a folder every user may write to. Anyone can plant a link, a pipe or a
// hard link at a well-known log path, so the path is never followed: only a regular file with a
// single name is opened, and anything else at the path is refused like an unwritable file.
// Nothing here throws.

#include <cstdio>
#include <string>

namespace orvix::os {

// Opens (creating it when absent) the regular file at `path` for appending in binary mode,
// without following a link at the last component (POSIX O_NOFOLLOW; Windows refuses reparse
// points). With `truncate`, the file is emptied once it is known to be a regular file. Null when
// the path holds a link, a folder, a device, a pipe, a file with more than one name, or when it
// cannot be opened.
std::FILE* openRegularFileForAppend(const std::string& path, bool truncate);

// True when `path` itself (not a link's target) is a regular file.
bool isRegularFile(const std::string& path);

// True when `path` (not followed) names the very file `file` has open. False when the file was
// renamed or deleted since it was opened, or something else now sits at the path.
bool isSameFile(std::FILE* file, const std::string& path);

}  // namespace orvix::os
