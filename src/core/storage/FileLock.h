#pragma once

#include <QString>

#include <optional>

namespace kestrova {

// An exclusive advisory lock (flock) on a lock file, held while the object lives. Locks are per
// open file: two FileLocks on one path exclude each other in one process as in two. The lock
// file is created with mode 0600 and stays: removing it would let a later lock take a new file
// while an earlier one still holds the old.
class FileLock {
public:
    // The lock, or nullopt at once when another holder has it. Throws FileError when the lock
    // file cannot be opened or locked.
    static std::optional<FileLock> tryAcquire(const QString& path);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace kestrova
