// A private data home for one test: a fresh folder named by VEXAL_HOME (and XDG_DATA_HOME,
// XDG_CONFIG_HOME, HOME pointing inside it), removed afterwards.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "session/core/ProgramPaths.h"

// Creates a unique folder, points the environment into it and then has the program work out its
// paths, so the variables must be set before InitProgramPaths. They belong to the whole process,
// so of two live instances the later one decides. The static helpers work on any path.
class TempHome {
public:
    TempHome()
    {
        // mkdtemp fills in the X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/vexal-core-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        Set("HOME", m_dir + "/home");
        Set("XDG_DATA_HOME", m_dir + "/home/.local/share");
        Set("XDG_CONFIG_HOME", m_dir + "/home/.config");
        Set("VEXAL_HOME", m_dir + "/vexal");
        InitProgramPaths();
    }
    ~TempHome()
    {
        // With an error code remove_all reports failure instead of throwing from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Dir() const { return m_dir; }

    static void Set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

    static void WriteFile(const std::string& path, const std::string& data)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << data;
    }
    static std::string ReadFile(const std::string& path)
    {
        // A file that cannot be opened reads as empty.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static int Mode(const std::string& path)
    {
        struct stat st {};
        // Drops the file type: 0100644 gives 0644.
        return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

private:
    std::string m_dir;
};
