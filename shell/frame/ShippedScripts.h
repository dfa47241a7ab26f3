// The example scripts shipped beside the program.
#pragma once

#include <string_view>

// The shipped example scripts that the script folder lacks ("ScriptDir") are copied into it
// from the resource folder beside the program, else the source tree's; only the names with the
// given ending when one is given. The user's own files are never overwritten.
void CopyShippedScripts(std::string_view ending = {});
