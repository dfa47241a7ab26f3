#include "platform/SafeFile.h"

#include "platform/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <utility>

namespace {

constexpr char kTemporaryMark[] = ".tmp";
constexpr std::size_t kTemporaryLetters = 6;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsTemporaryLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "<name>.tmpXXXXXX" (of the given name when it is not empty).
bool IsTemporaryName(std::string_view entry, std::string_view name) {
    const std::size_t mark = sizeof kTemporaryMark - 1;
    if (entry.size() <= mark + kTemporaryLetters) return false;
    const std::size_t letters = entry.size() - kTemporaryLetters;
    if (entry.compare(letters - mark, mark, kTemporaryMark) != 0) return false;
    if (!name.empty() && entry.substr(0, letters - mark) != name) return false;
    for (char c : entry.substr(letters))
        if (!IsTemporaryLetter(c)) return false;
    return true;
}

// A temporary file being written: the descriptor written to, and a read-only one of the same
// file that holds the lock, so that the written one can be closed before the rename (watchers
// then see one completed write of the name) while no cleaner takes the file.
struct Temporary {
    std::string name;
    int fd = -1;
    int lock = -1;
    ~Temporary() { Close(); }
    int CloseWritten() {
        const int rc = fd >= 0 ? ::close(fd) : 0;
        fd = -1;
        return rc;
    }
    void Close() {
        CloseWritten();
        if (lock >= 0) ::close(lock);
        lock = -1;
    }
};

bool SameFile(int a, int b) {
    struct stat sa {};
    struct stat sb {};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino && sa.st_nlink > 0;
}

// Holds the new temporary locked. False when a cleaner has it, or had it and took it away:
// another name is taken. On a file system without locks the temporary stays unheld; a cleaner
// cannot lock it either, and leaves it alone.
bool Hold(Temporary& t) {
    t.lock = ::open(t.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (t.lock < 0) return errno == EACCES;  // a mode without reading: unheld, as without locks
    if (::flock(t.lock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    return SameFile(t.fd, t.lock);  // still at its name once held
}

// A name beside path that nobody uses, created exclusively (O_EXCL never follows a link) and
// held while the write goes on.
bool CreateTemporary(const std::string& path, mode_t mode, Temporary& t) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, int(sizeof kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        t.Close();
        t.name = path + kTemporaryMark;
        for (std::size_t i = 0; i < kTemporaryLetters; ++i) t.name += kLetters[pick(random)];
        t.fd = ::open(t.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (t.fd < 0 && errno != EEXIST) return false;
        if (t.fd >= 0 && Hold(t)) return true;
    }
    t.Close();
    errno = EEXIST;
    return false;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Placement { Replace, OnlyWhereNothingIs };
enum class Mode { LessUmask, Exact };

// The temporary put at path: renamed over it, or linked where nothing is yet (link() never
// replaces) and then let go of.
bool PutInPlace(const std::string& temporary, const std::string& path, Placement placement) {
    if (placement == Placement::Replace) return ::rename(temporary.c_str(), path.c_str()) == 0;
    if (::link(temporary.c_str(), path.c_str()) != 0) return false;
    ::unlink(temporary.c_str());
    return true;
}

bool WriteWhole(const std::string& path, std::string_view bytes, mode_t mode, Mode modeRule,
                Placement placement) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    Temporary t;
    if (!CreateTemporary(path, mode, t)) return false;
    const bool ok = (modeRule == Mode::LessUmask || ::fchmod(t.fd, mode) == 0) &&
                    WriteAllBytes(t.fd, bytes) && ::fsync(t.fd) == 0 && t.CloseWritten() == 0 &&
                    PutInPlace(t.name, path, placement);
    if (!ok) {
        const int error = errno;
        ::unlink(t.name.c_str());
        errno = error;
        return false;
    }
    SyncFolder(FolderOf(path));
    return true;
}

// Removes one left temporary: a regular file of ours, held by no write, still at its name.
void RemoveIfLeft(int folder, const char* entry) {
    const int fd =
        ::openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(folder, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        ::unlinkat(folder, entry, 0);
    ::close(fd);
}

}  // namespace

bool WriteAllBytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

bool WriteFileWhole(const std::string& path, std::string_view bytes, mode_t mode) {
    return WriteWhole(path, bytes, mode, Mode::LessUmask, Placement::Replace);
}

bool WriteFileWholeWithMode(const std::string& path, std::string_view bytes, mode_t mode) {
    return WriteWhole(path, bytes, mode, Mode::Exact, Placement::Replace);
}

bool CreateFileWhole(const std::string& path, std::string_view bytes, mode_t mode) {
    return WriteWhole(path, bytes, mode, Mode::Exact, Placement::OnlyWhereNothingIs);
}

int OpenNewFileInPlace(const std::string& path, mode_t mode) {
    Temporary t;
    if (path.empty() || !CreateTemporary(path, mode, t)) return -1;
    if (::fchmod(t.fd, mode) != 0 || !PutInPlace(t.name, path, Placement::Replace)) {
        const int error = errno;
        ::unlink(t.name.c_str());
        errno = error;
        return -1;
    }
    return std::exchange(t.fd, -1);
}

int OpenRegularForWrite(const std::string& path, int flags, mode_t mode) {
    // O_NONBLOCK: a FIFO at the name must not hold the program until a reader comes; the type
    // is checked on the open descriptor, so a swap in between is caught too.
    const int fd =
        ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, mode);
    if (fd < 0) {
        if (errno == ENXIO || errno == EISDIR)  // a FIFO without a reader, a folder
            errno = EINVAL;
        return -1;
    }
    return KeepIfRegular(fd);
}

void RemoveLeftTemporaries(const std::string& folder, std::string_view name) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (const struct dirent* e = ::readdir(d))
        if (IsTemporaryName(e->d_name, name)) RemoveIfLeft(::dirfd(d), e->d_name);
    ::closedir(d);
}
