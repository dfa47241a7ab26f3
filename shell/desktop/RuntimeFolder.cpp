#include "shell/desktop/RuntimeFolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The fresh folders this process made. Nobody else uses them, so they go at its exit with what
// it left in them (its channel's socket and lock, the shared block).
std::vector<std::string>& FreshFolders() {
    static std::vector<std::string> folders;
    return folders;
}

void RemoveFolderAndFiles(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    for (const std::string& name : names) ::unlink((folder + "/" + name).c_str());
    ::rmdir(folder.c_str());
}

void RemoveFreshFolders() {
    for (const std::string& folder : FreshFolders()) RemoveFolderAndFiles(folder);
}

std::string MakeFreshFolder(const std::string& tmp) {
    std::string name = tmp + "/vexal-" + std::to_string(::getuid()) + "-XXXXXX";
    if (!::mkdtemp(name.data())) return {};
    // Registered after the list exists, so it runs before the list is destroyed.
    if (FreshFolders().empty()) std::atexit(RemoveFreshFolders);
    FreshFolders().push_back(name);
    return name;
}

void Tell(const std::string& text) {
    std::fprintf(stderr, "Vexal: not a private runtime folder: %s\n", text.c_str());
    std::fflush(stderr);
}

std::string Decide(const std::string& xdg, const std::string& tmp) {
    std::string refused;
    if (!xdg.empty()) {
        const std::string why = WhyNotPrivateFolder(xdg);
        if (why.empty()) return xdg;
        refused = "XDG_RUNTIME_DIR " + xdg + " (" + why + "), ";
    }
    const std::string usual = tmp + "/vexal-" + std::to_string(::getuid());
    ::mkdir(usual.c_str(), 0700);  // whatever holds the name already is looked at next
    const std::string why = WhyNotPrivateFolder(usual);
    if (why.empty()) {
        if (!refused.empty())
            Tell(refused.substr(0, refused.size() - 2) + "; using " + usual + " instead");
        return usual;
    }
    refused += usual + " (" + why + ")";
    const std::string fresh = MakeFreshFolder(tmp);
    if (fresh.empty()) {
        Tell(refused + "; no folder could be made in " + tmp + " (" + std::strerror(errno) +
             "), so running copies cannot meet");
        return {};
    }
    Tell(refused + "; using " + fresh +
         " instead, this copy's alone: copies started beside it do not meet it");
    return fresh;
}

}  // namespace

std::string WhyNotPrivateFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "a link";
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (st.st_uid != ::getuid()) return "another user's";
    if ((st.st_mode & 077) != 0) return "open to others";
    return {};
}

// Called from the user-interface thread only.
std::string PrivateRuntimeFolder() {
    struct Decision {
        std::string xdg, tmp;  // the environment it was made for
        std::string folder;
        bool made = false;
    };
    static Decision last;
    const std::string xdg = Variable("XDG_RUNTIME_DIR");
    std::string tmp = Variable("TMPDIR");
    if (tmp.empty()) tmp = "/tmp";
    const bool sameEnvironment = last.made && last.xdg == xdg && last.tmp == tmp;
    // No folder at all is decided once: the log says so once, not at every channel's name.
    if (sameEnvironment && (last.folder.empty() || WhyNotPrivateFolder(last.folder).empty()))
        return last.folder;
    last = {xdg, tmp, Decide(xdg, tmp), true};
    return last.folder;
}
