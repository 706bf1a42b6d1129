// Whole-file reads for everything the program loads (configuration, shaders, models, scripts), and
// whole-file replacement for what it keeps between starts (the shader cache).
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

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

Status replaceWholeFile(const std::string& path, const std::string& bytes, std::string& reason) {
    reason.clear();
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            reason = std::strerror(errno);
            return kStatusFail;
        }
    }
    // A name of this process's own, so that two starts writing the same file do not mix.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    FileDescriptor file{open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (file.fd < 0) {
        reason = std::strerror(errno);
        return kStatusFail;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(file.fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = n < 0 ? std::strerror(errno) : "nothing written";
            unlink(temporary.c_str());
            return kStatusFail;
        }
        written += static_cast<size_t>(n);
    }
    const int closed = close(file.fd);
    file.fd = -1;
    if (closed != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
        reason = std::strerror(errno);
        unlink(temporary.c_str());
        return kStatusFail;
    }
    return kStatusOk;
}

}  // namespace platform
