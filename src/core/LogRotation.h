#pragma once
// Moving a full or finished log into its backups (`.1` newer, `.2` older). Runs under the log's
// lock (os/LogLock.h): no other process writes or rotates meanwhile, so each move goes straight to
// its place, and no file ever waits under a name of its own.

#include <functional>
#include <string>

// Where the log went.
enum class LogBackup {
    Stayed,  // held against moving (a viewer on Windows), or nowhere to go at a session start
    First,   // `.1`, as usual
    Second,  // `.2`: something that cannot move holds `.1`
    Deleted, // something that cannot move holds both names: only the live log is kept
};

// The older backup leaves (deleted), the newer one takes its place and the log the newer one's.
// Whatever the plug-in cannot move or delete at a backup's name (a folder, another user's file, a
// file held without delete sharing) stays where it is, and the plug-in's own files go around it,
// so that no file grows past the limit: the newer backup is deleted when it cannot become the
// older one, the log becomes `.2` when `.1` is taken, and with both names taken a full log is
// deleted when `mayDeleteLog` (a rotation); a session start then appends to it. A log held against
// moving keeps every backup. `beforeDeleting`, when given, sees each file just before it goes.
LogBackup moveLogIntoBackups(const std::string& logPath, bool mayDeleteLog,
                             const std::function<void(const std::string&)>& beforeDeleting);
