/*
 * Names each read status for logs, moves an open file's handle between objects, and reads a whole
 * regular file under a byte limit. readRegularFile opens through RegularFile::open, refuses a size
 * seen at open above the limit, then reads in 64 KiB chunks and checks the limit again as bytes
 * arrive, because the file may grow while it is read.
 */
#include "os/RegularFile.h"

#include <utility>

namespace orvix::os {

const char* describe(FileReadStatus status) {
    switch (status) {
        case FileReadStatus::Ok: return "read";
        case FileReadStatus::NotFound: return "not found";
        case FileReadStatus::NotRegularFile: return "not a regular file";
        case FileReadStatus::TooLarge: return "too large";
        case FileReadStatus::Unreadable: return "cannot be read";
    }
    // Reached only for a value outside the listed enumerators.
    return "cannot be read";
}

RegularFile::~RegularFile() { close(); }

// The moved-from object is left with handle -1, so its destructor closes nothing.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      size_(std::exchange(other.size_, 0)),
      modified_(std::exchange(other.modified_, 0)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    if (this != &other) {
        // The handle held before is closed first, so taking another's handle never leaks it.
        close();
        handle_ = std::exchange(other.handle_, -1);
        size_ = std::exchange(other.size_, 0);
        modified_ = std::exchange(other.modified_, 0);
    }
    return *this;
}

bool RegularFile::isOpen() const { return handle_ != -1; }

FileReadStatus readRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& content) {
    content.clear();
    FileReadStatus status = FileReadStatus::Ok;
    RegularFile file = RegularFile::open(path, &status);
    if (!file.isOpen()) return status;
    if (file.size() > maxBytes) return FileReadStatus::TooLarge;
    try {
        content.reserve(static_cast<std::size_t>(file.size()));
        char buffer[65536];
        for (;;) {
            const std::int64_t count = file.read(buffer, sizeof buffer);
            if (count < 0) {
                content.clear();
                return FileReadStatus::Unreadable;
            }
            if (count == 0) break;
            // Example: limit 100 with 90 bytes read; a 20-byte chunk makes 110, so the read ends
            // as TooLarge.
            if (content.size() + static_cast<std::uint64_t>(count) > maxBytes) {
                content.clear();
                return FileReadStatus::TooLarge;
            }
            content.append(buffer, static_cast<std::size_t>(count));
        }
    } catch (...) {  // out of memory for a size under the limit
        content.clear();
        // shrink_to_fit also gives back what reserve took, not just the content.
        content.shrink_to_fit();
        return FileReadStatus::Unreadable;
    }
    return FileReadStatus::Ok;
}

bool isReadableRegularFile(const std::string& path) {
    return RegularFile::open(path, nullptr).isOpen();
}

}  // namespace orvix::os
