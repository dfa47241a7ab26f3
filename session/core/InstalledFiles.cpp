#include "session/core/InstalledFiles.h"

#include "session/core/ProgramPaths.h"

#include <sys/stat.h>

namespace {

// The folder of the running program, without a trailing "/".
std::string ProgramFolder() {
    const std::string self = ProgramExecutablePath();
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
}

bool HasType(const std::string& path, mode_t type) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

}  // namespace

std::string ShippedResourceFolder() {
    const std::string folder = ProgramFolder();
    for (const std::string& candidate : {folder + "/res", folder + "/../" VEXAL_INSTALL_DATADIR})
        if (HasType(candidate, S_IFDIR)) return candidate;
    return VEXAL_RES_DIR;
}

std::string InstalledLibraryPath(std::string_view fileName) {
    const std::string folder = ProgramFolder();
    const std::string name(fileName);
    for (const std::string& candidate :
         {folder + "/" + name, folder + "/../" VEXAL_INSTALL_LIBDIR "/" + name})
        if (HasType(candidate, S_IFREG)) return candidate;
    return {};
}
