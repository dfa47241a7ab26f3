/*
 * Asks fontconfig which installed fonts carry a family name and cover a character set's language.
 * FontExists refills one static list on each call and answers by whether it holds anything;
 * FontFaceList hands out that same list, so a reference to it shows the latest check. Names are
 * GBK for callers and UTF-8 for fontconfig.
 */
#include "session/view/FontFaces.h"

#include <fontconfig/fontconfig.h>

#include "session/core/AsciiText.h"
#include "session/core/Charset.h"

using namespace text_detail;

namespace {

std::vector<std::string>& FaceList() {
    static std::vector<std::string> list;
    return list;
}

// The language fontconfig should find covered for a Windows character-set number.
const char* CharsetLanguage(int charset) {
    switch (charset) {
    case kGb2312Charset: return "zh-cn";
    case kChineseBig5Charset: return "zh-tw";
    case kAnsiCharset: return "en";
    default: return nullptr;
    }
}

}  // namespace

bool FontExists(int charset, std::string_view face) {
    std::vector<std::string>& list = FaceList();
    list.clear();
    face = UpToNul(face);
    // The list is already cleared here, so a refused name leaves it empty instead of showing the
    // faces of an earlier check.
    if (face.empty() || face.size() >= 32 || !FcInit()) return false;
    std::string utf8 = GbkToUtf8(face);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    // A character set without a language, such as kDefaultCharset, is matched by family name
    // alone.
    if (const char* lang = CharsetLanguage(charset)) {
        FcLangSet* langs = FcLangSetCreate();
        FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(lang));
        FcPatternAddLangSet(pattern, FC_LANG, langs);
        FcLangSetDestroy(langs);
    }
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            // The string belongs to the font set, so it is converted and stored before the set is
            // destroyed.
            if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
                family)
                list.push_back(Utf8ToGbk(reinterpret_cast<const char*>(family)));
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return !list.empty();
}

const std::vector<std::string>& FontFaceList() { return FaceList(); }
