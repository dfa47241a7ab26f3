// The private folders and files of the program paths, on the C library and the platform's safe
// writer alone: the Python host module links them as well (session/core/core.cmake).
#include "session/core/ProgramPaths.h"

#include "platform/SafeFile.h"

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
    // A log of ours is appended to in place. Anything else at the name (a link, a FIFO, a
    // device) is replaced by a new file of our own, never written through nor waited on, and
    // so is an emptied log: a new file at the name is what emptying asks for.
    struct stat st {};
    const bool regular = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (regular && !(flags & O_TRUNC)) {  // a device is not even opened
        const int fd = OpenRegularForWrite(path, flags | O_WRONLY);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            return fd;
        }
        if (errno != ENOENT && errno != ELOOP && errno != EINVAL) return -1;  // swapped: replaced
    }
    const int fd = OpenNewFileInPlace(path, 0600);
    if (fd >= 0 && (flags & O_APPEND)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    return fd;
}
