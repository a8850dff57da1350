#include "core/LogRotation.h"

#include "os/LogFile.h"

LogBackup moveLogIntoBackups(const std::string& logPath, bool mayDeleteLog,
                             const std::function<void(const std::string&)>& beforeDeleting) {
    using namespace orvix::os;
    if (!isRegularFile(logPath) || isHeldAgainstMoving(logPath)) return LogBackup::Stayed;
    const auto discard = [&](const std::string& path) {
        if (!isNonFolderEntry(path)) return false;
        if (beforeDeleting) beforeDeleting(path);
        return discardFile(path);
    };
    const std::string first = logPath + ".1";
    const std::string second = logPath + ".2";
    // Anything but a folder leaves the older backup's place: a link planted there must not stop
    // every rotation to come.
    discard(second);
    if (isNonFolderEntry(first) && !moveToFreeName(first, second)) discard(first);
    if (moveToFreeName(logPath, first)) return LogBackup::First;
    if (moveToFreeName(logPath, second)) return LogBackup::Second;
    if (mayDeleteLog && discard(logPath)) return LogBackup::Deleted;
    return LogBackup::Stayed;
}
