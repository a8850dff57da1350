/*
 * appendLines reads the size, puts a line end first when the last byte is not one, writes once,
 * and on failure cuts the file back to that size.
 */
#include "os/LogFile.h"

#include <string>

namespace orvix::os {

bool AppendOnlyFile::appendLines(std::string_view bytes) {
    if (handle_ == -1) return false;
    const std::int64_t start = size();
    if (start < 0) return false;
    bool written = false;
    if (endsWithLineEnd(start)) {
        written = append(bytes);
    } else {
        std::string onItsOwnLine;
        onItsOwnLine.reserve(bytes.size() + 1);
        onItsOwnLine.push_back('\n');
        onItsOwnLine.append(bytes);
        written = append(onItsOwnLine);
    }
    if (!written) cutBackTo(start);
    return written;
}

}  // namespace orvix::os
