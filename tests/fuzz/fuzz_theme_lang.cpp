// Colour theme files and language packs from any bytes: a theme is read or refused (and what
// is read writes and reads back the same), a pack is listed, chosen and every kind of text
// looked up in it, with the menu-text rules run over what comes back.
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "settings/LangPack.h"
#include "settings/SiteColours.h"
#include "tests/fuzz/FuzzKit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void ReadTheme(const std::string& file) {
    const std::string path = fuzzkit::ScratchDir() + "/theme.vxc";
    fuzzkit::WriteFile(path, file);
    std::uint32_t colours[kPaletteSize] = {};
    std::string error;
    if (!ReadColourTheme(path, colours, &error)) return;
    const std::string copy = fuzzkit::ScratchDir() + "/copy.vxc";
    ::unlink(copy.c_str());
    std::uint32_t back[kPaletteSize] = {};
    FUZZ_CHECK(WriteColourTheme(copy, colours, &error));
    FUZZ_CHECK(ReadColourTheme(copy, back, &error));
    FUZZ_CHECK(std::memcmp(colours, back, sizeof colours) == 0);
}

void UseMenuText(std::string text) {
    const char mnemonic = StripMnemonic(text);
    AddMnemonic(text, mnemonic ? mnemonic : 'X');
    (void)PopupPathStep(text, "SUB_F");
}

void ReadPack(const std::string& file, int id) {
    static const bool ready = [] {
        ::setenv("VEXAL_HOME", (fuzzkit::ScratchDir() + "/home").c_str(), 1);
        InitProgramPaths();
        InitLanguagePaths();
        MakePrivateFolder(g_programDir + "Language");
        return true;
    }();
    (void)ready;
    fuzzkit::WriteFile(g_programDir + "Language/Fuzz.ini", file);
    for (const LanguagePackFile& pack : ListLanguagePacks()) SelectLanguagePack(pack.name);
    UseMenuText(PackMenuText(std::to_string(id)));
    UseMenuText(PackMenuText("SUB_F"));
    (void)PackDialogTitle(id);
    (void)PackControlText(id, id + 1);
    (void)PackString(id);
    (void)LoadLangString(id);
    SelectLanguagePack(kDefaultLanguageName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int id = in.ConsumeIntegralInRange(0, 70000);
    const std::string file = in.ConsumeRemainingBytesAsString();
    ReadTheme(file);
    ReadPack(file, id);
    return 0;
}
