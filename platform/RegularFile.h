// Files the user may swap for something else: only a regular file is read. A FIFO in its place
// would hold the program until some writer came, and a device would answer forever.
#pragma once

#include <cstddef>
#include <string>

// Opens path for reading when it is a regular file, without waiting on the way: the descriptor
// (close-on-exec), or -1 with errno ENOENT (or ENOTDIR) for a missing file, EINVAL for a FIFO,
// device or folder, and the open's own error otherwise.
int OpenRegularFile(const std::string& path);

// A descriptor opened with O_NONBLOCK (so that a FIFO at the name held nothing up) kept when it
// is a regular file, made blocking again; otherwise closed, and -1 with errno EINVAL. The type
// is read from the open descriptor, so a name swapped after a check is caught too.
int KeepIfRegular(int fd);

// The whole of a regular file of at most maxBytes: false (out empty) when it is missing, no
// regular file, unreadable or larger; errno tells which (ENOENT or ENOTDIR for a missing one).
bool ReadRegularFile(const std::string& path, std::string& out, std::size_t maxBytes);

// The first maxBytes of a regular file at most (the rest is left unread): false (out empty)
// when it is missing, no regular file or unreadable, errno telling which.
bool ReadRegularFileHead(const std::string& path, std::string& out, std::size_t maxBytes);

// Why one of the calls above failed, for the user (UTF-8), from the errno it left.
std::string RegularFileError(int error);
