// One run at a time writes result files into a folder: two runs into the same
// folder would each replace the other's files, and the folder would hold a
// grid of one beside the tables of the other. The lock is the operating
// system's advisory lock on the folder itself, so nothing is left behind, and
// it goes with the process, however the process ends.
#pragma once

#include <optional>
#include <string>

namespace growth {

struct FolderLock {
    int fd = -1;

    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    ~FolderLock();
};

// Takes the lock on `folder` without waiting. Returns why it cannot be taken:
// another process holds it, or the folder cannot be opened. A file system
// without such locks is not a reason: the run goes ahead unlocked.
std::optional<std::string> lock_folder(FolderLock& lock, const std::string& folder);

}  // namespace growth
