/*
 * Holds an exclusive flock on a folder through an open descriptor; closing that descriptor, on
 * destruction or move assignment, gives the lock up. A moved-from object is left with -1, so no
 * descriptor is closed twice. lock_folder changes the caller's object only once flock has
 * succeeded.
 */
#include "common/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace growth {

FolderLock::FolderLock(FolderLock&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

FolderLock::~FolderLock() {
    if (fd >= 0) ::close(fd);
}

std::optional<std::string> lock_folder(FolderLock& lock, const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return "cannot open the output folder '" + folder + "': " + std::strerror(errno);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before close, which may overwrite errno.
        const int error = errno;
        if (error == EINTR) continue;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return "another run is writing its result files into the folder '" + folder +
                   "'; wait for it to end or choose another --output-dir";
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL) return std::nullopt;
        return "cannot lock the output folder '" + folder + "': " + std::strerror(error);
    }
    // Assigning an empty lock first closes any descriptor the caller's object still held.
    lock = FolderLock{};
    lock.fd = fd;
    return std::nullopt;
}

}  // namespace growth
