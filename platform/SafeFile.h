// The one way the program writes a file of its own (pages, records, bindings, setups): never
// through a link or a FIFO someone planted at the name, and never leaving half a file behind.
// The settings file is the exception, written through its link (platform/IniFile.h), as a user
// may keep it in a dotfiles folder on purpose.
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

// Opens an existing file or makes a new one (O_CREAT in flags) for writing in place, with
// O_NOFOLLOW: a link at path fails with ELOOP, and anything that is not a regular file (FIFO,
// device, folder) with EINVAL, without waiting on it. flags add to O_CLOEXEC (O_WRONLY,
// O_RDWR, O_APPEND, O_CREAT, O_EXCL...). The descriptor or -1 with errno.
int OpenRegularForWrite(const std::string& path, int flags, mode_t mode = 0666);

// Writes all of the bytes at the descriptor's position, again after a short write or a signal.
bool WriteAllBytes(int fd, std::string_view bytes);
