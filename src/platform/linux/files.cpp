// Whole-file reads for everything the program loads (configuration, shaders, models, scripts),
// whole-file replacement for what it keeps between starts (the caches), and the log's file.
#include "platform/platform.h"

#include <dirent.h>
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

// Files that are useful only whole are refused when larger than maxBytes; others are cut there.
Status readRegularFile(const std::string& path, std::string& bytes, std::string& reason, size_t maxBytes,
                       bool refuseLarger) {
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
    if (refuseLarger && uint64_t(info.st_size) > maxBytes) {
        reason = "File too large";
        return kStatusBufferTooSmall;
    }
    // The file may change while it is read: only what read() hands back counts. One byte beyond
    // the bound tells a file that grew meanwhile.
    const size_t limit = refuseLarger ? maxBytes + 1 : maxBytes;
    char chunk[64 * 1024];
    while (bytes.size() < limit) {
        const ssize_t n = read(file.fd, chunk, std::min(sizeof chunk, limit - bytes.size()));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            reason = std::strerror(errno);
            bytes.clear();
            return kStatusFail;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    if (refuseLarger && bytes.size() > maxBytes) {
        bytes.clear();
        reason = "File too large";
        return kStatusBufferTooSmall;
    }
    return kStatusOk;
}

// Makes a file at path that did not exist before: O_EXCL never opens what is there, a link or
// another name of some file included. Something in the way (a leftover of a killed run, or
// planted) is unlinked, which removes a link and never its target, and the name tried again.
int createFreshFile(const std::string& path) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

Status readWholeFile(const std::string& path, std::string& bytes, std::string& reason, size_t maxBytes) {
    return readRegularFile(path, bytes, reason, maxBytes, false);
}

Status readSmallFile(const std::string& path, std::string& bytes, std::string& reason, size_t maxBytes) {
    return readRegularFile(path, bytes, reason, std::min(maxBytes, SIZE_MAX - 1), true);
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
    FileDescriptor file{createFreshFile(temporary)};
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

Status openOutputFile(const std::string& path, OutputFile& out, std::string& reason) {
    closeOutputFile(out);
    reason.clear();
    // Kept only when it is a regular file of one name: emptying it then harms nothing else. A
    // FIFO would block the open without O_NONBLOCK.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    const bool link = fd < 0 && (errno == ELOOP || errno == ENXIO);  // ENXIO: a FIFO without a reader
    struct stat info;
    const bool own = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
    if (own) {
        if (ftruncate(fd, 0) != 0) {
            reason = std::strerror(errno);
            close(fd);
            return kStatusFail;
        }
    } else if (fd >= 0 || link) {
        if (fd >= 0) close(fd);
        fd = createFreshFile(path);  // in place of a link, a FIFO or a second name
    }
    if (fd < 0) {
        const int error = errno;
        reason = std::strerror(error);
        return statusFromOpenError(error, path);
    }
    out.handle = fd;
    return kStatusOk;
}

Status writeOutputFile(OutputFile& file, const std::string& bytes) {
    if (file.handle < 0) return kStatusFail;
    const int fd = static_cast<int>(file.handle);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? statusFromSystemError(errno) : kStatusFail;
        written += static_cast<size_t>(n);
    }
    return kStatusOk;
}

void closeOutputFile(OutputFile& file) {
    if (file.handle >= 0) close(static_cast<int>(file.handle));
    file.handle = -1;
}

void removeFilesInFolder(const std::string& folder, const std::function<bool(const std::string& name)>& remove) {
    // The folder is not followed when it is a link, and names are removed relative to it, so
    // nothing outside it is ever touched; unlinkat removes a link, never its target.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* listing = fdopendir(fd);
    if (!listing) {
        close(fd);
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !remove(name)) continue;
        struct stat info;
        if (fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
            unlinkat(fd, name.c_str(), 0);
    }
    closedir(listing);
}

}  // namespace platform
