// The one way the program writes a file of its own (pages, records, bindings, setups, logs):
// never through a link or a FIFO someone planted at the name, and never leaving half a file
// behind. The settings file is the exception, written through its link (platform/IniFile.h), as
// a user may keep it in a dotfiles folder on purpose.
//
// A write goes to a temporary file "<name>.tmpXXXXXX" beside the name, which it holds locked
// until the file is in place; a temporary that nobody holds was left by a write that was killed
// (RemoveLeftTemporaries).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Writes bytes as the whole new content of path: into a temporary file of a fresh name made
// beside it (created exclusively, so never an existing name or link), synced, then renamed over
// the name. A link, FIFO or file at path is replaced, never written through; the old content
// stays whole until the rename. Mode is that of a new file (less the umask). False with errno
// set when anything failed; then nothing changed at path and the temporary file is gone.
bool WriteFileWhole(const std::string& path, std::string_view bytes, mode_t mode = 0666);
// As WriteFileWhole, the file getting exactly mode (the umask left aside): for a file that
// keeps the mode its user gave it, or one that must stay private.
bool WriteFileWholeWithMode(const std::string& path, std::string_view bytes, mode_t mode);
// As WriteFileWholeWithMode, only where nothing stands at path yet: false with EEXIST when
// anything does (a file, a link, a FIFO), which then stays as it is.
bool CreateFileWhole(const std::string& path, std::string_view bytes, mode_t mode);

// A new empty file of exactly mode put at path in the place of whatever stood there (an old
// file, a link, a FIFO: replaced, never written through nor waited on), open for writing. -1
// with errno when it cannot be made; a folder at path stays (EISDIR).
int OpenNewFileInPlace(const std::string& path, mode_t mode);

// Opens an existing file or makes a new one (O_CREAT in flags) for writing in place, with
// O_NOFOLLOW: a link at path fails with ELOOP, and anything that is not a regular file (FIFO,
// device, folder) with EINVAL, without waiting on it. flags add to O_CLOEXEC (O_WRONLY,
// O_RDWR, O_APPEND, O_CREAT, O_EXCL...). The descriptor or -1 with errno.
int OpenRegularForWrite(const std::string& path, int flags, mode_t mode = 0666);

// Writes all of the bytes at the descriptor's position, again after a short write or a signal.
bool WriteAllBytes(int fd, std::string_view bytes);

// Removes from folder the temporaries of the writes above that were killed before they ended:
// regular files of this user named "<name>.tmpXXXXXX" that no write holds. With name, only the
// temporaries of that one file. A write still going on in another process is left alone.
void RemoveLeftTemporaries(const std::string& folder, std::string_view name = {});
