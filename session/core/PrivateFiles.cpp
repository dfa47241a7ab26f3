// The private folders and files of the program paths, on the C library alone: the Python host
// module links them as well (session/core/core.cmake).
#include "session/core/ProgramPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool MakePrivateFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // A folder made by an older version (0755) is tightened; one of another user is left be.
    // Only others lose their access: a folder its owner made read-only stays so.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid())
        ::chmod(dir.c_str(), st.st_mode & 0700);
    return true;
}

int OpenPrivateFile(const std::string& path, int flags) {
    // Never through a link: its target would be written and made private. Never a FIFO or a
    // device either: the open would wait for a reader, or act on the device.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
        return -1;
    }
    const int fd =
        ::open(path.c_str(),
               flags | O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // swapped in meanwhile
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    ::fchmod(fd, 0600);
    return fd;
}
