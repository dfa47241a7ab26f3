// A private data home for one test: a fresh folder named by VEXAL_HOME (and XDG_DATA_HOME,
// XDG_CONFIG_HOME, HOME pointing inside it), the program paths read from it, all removed
// afterwards. Every test that needs a data home of its own takes this one.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "session/core/ProgramPaths.h"
#include "tests/lib/WholeFile.h"

class TempHome {
public:
    TempHome() {
        char tmpl[] = "/tmp/vexal-test-XXXXXX";
        m_dir = ::mkdtemp(tmpl);
        for (Saved& saved : m_saved) {
            const char* value = ::getenv(saved.name);
            saved.had = value != nullptr;
            if (value) saved.value = value;
        }
        // A home that exists, as a user's does: file dialogs and Qt's own folders start there.
        ::mkdir((m_dir + "/home").c_str(), 0700);
        Set("HOME", m_dir + "/home");
        Set("XDG_DATA_HOME", m_dir + "/home/.local/share");
        Set("XDG_CONFIG_HOME", m_dir + "/home/.config");
        Set("VEXAL_HOME", m_dir + "/vexal");
        InitProgramPaths();
    }
    // The variables are given back as they were, so that a later test does not live in a
    // folder that is gone.
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        for (const Saved& saved : m_saved) {
            if (saved.had)
                ::setenv(saved.name, saved.value.c_str(), 1);
            else
                ::unsetenv(saved.name);
        }
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    // The scratch folder that holds the data home and HOME.
    const std::string& Dir() const { return m_dir; }
    // The data home, VEXAL_HOME, without a slash at the end.
    std::string Home() const { return m_dir + "/vexal"; }
    std::string File(const std::string& relative) const { return Home() + "/" + relative; }
    // The user folder, made private as the program makes it; a fresh home has none.
    std::string MakeUserFolder() const {
        const std::string user = File("user");
        ::mkdir(user.c_str(), 0700);
        return user;
    }

    static void Set(const char* name, const std::string& value) {
        ::setenv(name, value.c_str(), 1);
    }

    static void WriteFile(const std::string& path, const std::string& data) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << data;
    }
    static int Mode(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

private:
    struct Saved {
        const char* name;
        bool had = false;
        std::string value = {};
    };
    std::string m_dir;
    Saved m_saved[4] = {{"HOME"}, {"XDG_DATA_HOME"}, {"XDG_CONFIG_HOME"}, {"VEXAL_HOME"}};
};
