#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenRegularFile(const std::string& path)
{
    // A device is not even opened (an open may act on it); the type is checked again on the
    // open descriptor, as the name may be swapped in between.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Reads of the regular file go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadRegularFile(const std::string& path, std::string& out, std::size_t maxBytes)
{
    out.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    char buffer[65536];
    ssize_t got = 0;
    while (out.size() <= maxBytes && ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
        if (got > 0)
            out.append(buffer, std::size_t(got));
    const int readError = got < 0 ? errno : 0;
    ::close(fd);
    if (readError == 0 && out.size() <= maxBytes)
        return true;
    out.clear();
    errno = readError ? readError : EFBIG;
    return false;
}
