// A program folder of its own for a frame test: an empty temporary folder as VEXAL_HOME with
// its "user" folder, the program paths and the current user's profile read from it.
#pragma once

#include "platform/IniFile.h"
#include "session/core/ProgramPaths.h"
#include "settings/UserProfile.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path StartFreshProgramHome(const std::string& tag) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("vexal-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "user");
    ::setenv("VEXAL_HOME", home.c_str(), 1);
    InitProgramPaths();
    SetProfilePath(g_programDir + "user/Vexal.ini");
    g_userProfile = UserProfile();
    g_userProfile.LoadCurrentUser();
    g_userProfile.Load();
    return home;
}
