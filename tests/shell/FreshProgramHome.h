// A program folder of its own for a frame test: a fresh data home with its "user" folder, the
// current user's profile read from it.
#pragma once

#include "platform/IniFile.h"
#include "session/core/ProgramPaths.h"
#include "settings/UserProfile.h"
#include "tests/lib/TempHome.h"

#include <filesystem>

inline std::filesystem::path StartFreshProgramHome(const TempHome& home) {
    home.MakeUserFolder();
    SetProfilePath(g_programDir + "user/Vexal.ini");
    g_userProfile = UserProfile();
    g_userProfile.LoadCurrentUser();
    g_userProfile.Load();
    return home.Home();
}
