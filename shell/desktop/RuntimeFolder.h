// Where the running copies of one user meet: the shared block and the control channels live in
// a folder that only the user may enter.
//
// That is $XDG_RUNTIME_DIR when it is a folder of the user's own, closed to others and no link.
// Otherwise (kept from another user after su, open to others, a link, missing, or not named at
// all) a replacement of the user's own, as the XDG base directory rules ask: "vexal-<uid>" in
// the temporary folder ($TMPDIR, else /tmp), made 0700, where copies that lack a usable runtime
// folder alike still meet. When that name is taken as well (another local user made it first,
// or it is a link, a file or a folder open to others), a fresh folder with an unpredictable
// name, this copy's alone: other copies do not find it, and it is removed when the process
// exits.
#pragma once

#include <string>

// The folder; the log (standard error) says once which replacement is used and why. Empty only
// when no folder could be made at all. Asked again, it looks again: a replacement that has gone
// meanwhile, or another environment (the tests), is decided afresh.
std::string PrivateRuntimeFolder();

// Why path is no folder of this user's closed to others: empty when it is one.
std::string WhyNotPrivateFolder(const std::string& path);
