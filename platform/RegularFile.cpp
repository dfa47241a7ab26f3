#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

int OpenRegularFile(const std::string& path) {
    // A device is not even opened (an open may act on it); the type is checked again on the
    // open descriptor, as the name may be swapped in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    return fd < 0 ? -1 : KeepIfRegular(fd);
}

int KeepIfRegular(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Reads and writes of the regular file go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

// Reads up to limit bytes into out; the read's error, or 0.
int ReadUpTo(int fd, std::string& out, std::size_t limit) {
    char buffer[65536];
    while (out.size() < limit) {
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;
        out.append(buffer, std::size_t(got));
    }
    return 0;
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::string& out, std::size_t maxBytes) {
    out.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    // One byte past the bound tells a file that is too large.
    const int readError = ReadUpTo(fd, out, maxBytes + 1);
    ::close(fd);
    if (readError == 0 && out.size() <= maxBytes) return true;
    out.clear();
    errno = readError ? readError : EFBIG;
    return false;
}

bool ReadRegularFileHead(const std::string& path, std::string& out, std::size_t maxBytes) {
    out.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    const int readError = ReadUpTo(fd, out, maxBytes);
    ::close(fd);
    if (readError == 0) return true;
    out.clear();
    errno = readError;
    return false;
}

std::string RegularFileError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return "文件不存在";
    case EINVAL: return "不是普通文件（是 FIFO、设备或文件夹）";
    case EISDIR: return "是一个文件夹";
    case EFBIG: return "文件太大";
    default: return std::strerror(error);
    }
}
