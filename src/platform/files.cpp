// Whole-file reads for everything the program loads (configuration, shaders, models, scripts).
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Status statusFromOpenError(int error, const std::string& path) {
    switch (error) {
    case ENOENT: {
        // A missing folder is a missing path; a missing file in an existing folder is not.
        const size_t slash = path.find_last_of('/');
        if (slash != std::string::npos && slash > 0 && !isFolder(path.substr(0, slash))) return kStatusPathNotFound;
        return kStatusFileNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kStatusPathNotFound;
    case EACCES:
    case EPERM: return kStatusAccessDenied;
    default: return kStatusFail;
    }
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

Status readWholeFile(const std::string& path, std::string& bytes, std::string& reason, size_t maxBytes) {
    bytes.clear();
    reason.clear();
    // Non-blocking so that a FIFO in place of the file cannot stall the open.
    FileDescriptor file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) {
        const int error = errno;
        reason = std::strerror(error);
        return statusFromOpenError(error, path);
    }
    struct stat info;
    if (fstat(file.fd, &info) != 0) {
        reason = std::strerror(errno);
        return kStatusFail;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? "Is a directory" : "Not a regular file";
        return kStatusAccessDenied;
    }
    // The file may change while it is read: only what read() hands back counts.
    char chunk[64 * 1024];
    while (bytes.size() < maxBytes) {
        const ssize_t n = read(file.fd, chunk, std::min(sizeof chunk, maxBytes - bytes.size()));
        if (n == 0) return kStatusOk;
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            bytes.clear();
            return kStatusFail;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return kStatusOk;
}

}  // namespace platform
