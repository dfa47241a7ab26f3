// Where the files shipped with the program are: beside the program in a build, in the share and
// library folders of an installed program (found from the program's own place, so an installed
// tree works under any prefix), else in the source tree the program was built from.
#pragma once

#include <string>
#include <string_view>

// The shipped files (language packs, examples, tips, scripts, the repair table), without a
// trailing "/": a "res" folder beside the program, else <prefix>/share/vexal of an installed
// program (beside <prefix>/bin), else the source tree's res/.
std::string ShippedResourceFolder();
// A private library of the program: beside the program, else in the library folder of an
// installed one (<prefix>/lib/<multiarch>/vexal, lib/vexal where the build knows no multiarch
// name); empty when neither has it.
std::string InstalledLibraryPath(std::string_view fileName);
