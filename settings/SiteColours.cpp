#include "settings/SiteColours.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/IniFile.h"
#include "session/core/SiteRecord.h"

// Written as BBGGRR, which is the colour value itself.
const std::uint32_t kColourSchemes[kBuiltinColourSchemes][kPaletteSize] = {
    // "标准"
    {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0x808080,
     0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF},
    // "柔和"
    {0x141414, 0x3C3C80, 0x3C803C, 0x328080, 0x803C3C, 0x803C80, 0x80803C, 0xC0C0C0, 0x808080,
     0x6464C8, 0x64C864, 0x64C8C8, 0xC86464, 0xC864C8, 0xC8C864, 0xC8C8C8},
    // "黑客"
    {0x000000, 0x000080, 0xAD850C, 0x008080, 0x800000, 0x800080, 0x808000, 0x00B300, 0x525252,
     0x0000FF, 0xFFC448, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0x00FF00},
    // "经典"
    {0x804000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0x808080,
     0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF},
    // "白云"
    {0xEFD3D3, 0x408080, 0x008000, 0xC08000, 0xFFC993, 0xFF9FFF, 0x9D9D00, 0x800000, 0xC9D0A4,
     0x004080, 0x00BB00, 0x808000, 0xFF8000, 0xFF00FF, 0x6F6F00, 0xFF0000},
    // "蓝天"
    {0x800000, 0x64A602, 0x00D9D9, 0xC0C0C0, 0x784F01, 0x800080, 0x00C400, 0xECEC00, 0xB75B00,
     0xA5FC03, 0x00FFFF, 0xFFFFFF, 0xFF8000, 0xFF00FF, 0x40FF00, 0xFFFF80},
    // "绿地"
    {0x408000, 0x404080, 0xFFA6A6, 0x008080, 0xC08000, 0x800080, 0x808000, 0xEBEBEB, 0x804000,
     0x0080FF, 0x00FFFF, 0x00FF00, 0x4080FF, 0xFF80FF, 0xFFFF80, 0xFFFFFF},
    // "Win 98"
    {0x808000, 0x000080, 0x5151FF, 0x008080, 0xC08000, 0x800080, 0x252525, 0xC0C0C0, 0xC08000,
     0x0080FF, 0x00FF00, 0x95FFFF, 0xCA0000, 0x5959FF, 0xFFFF00, 0xFFFFFF},
};

namespace {

constexpr const char* kColourSection = "Color Set";

// The inverted grey of a colour: light entries become dark and the other way round, so the
// screen looks like a plain document.
std::uint32_t InvertedGrey(std::uint32_t colour) {
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    const int v = std::clamp(255 - (3 * r + 6 * g + b) / 10, 0, 255);
    return std::uint32_t(v) | std::uint32_t(v) << 8 | std::uint32_t(v) << 16;
}

std::string ColourKey(int i) { return "Color" + std::to_string(i); }

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// A palette entry of a theme file: the decimal colour number the writer puts there. A missing
// entry, or anything that is not such a number, takes 10 (a near-black red), so a file damaged
// in one line still brings the rest of its colours.
constexpr std::uint32_t kMissingColour = 10;

std::uint32_t ColourValue(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 8) return kMissingColour;
    std::uint32_t value = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return kMissingColour;
        value = value * 10 + std::uint32_t(c - '0');
    }
    return value > 0xFFFFFF ? kMissingColour : value;
}

}  // namespace

bool SchemeColours(int scheme, std::uint32_t out[kPaletteSize]) {
    if (scheme >= 0 && scheme < kBuiltinColourSchemes) {
        std::copy_n(kColourSchemes[scheme], kPaletteSize, out);
        return true;
    }
    if (scheme == kBossColourScheme) {
        SiteDisplaySettings fresh;
        fresh.SetDefaults();
        for (int i = 0; i < kPaletteSize; ++i) out[i] = InvertedGrey(fresh.m_palette[i]);
        return true;
    }
    return false;
}

void ApplyColours(SiteDisplaySettings& display, const std::uint32_t colours[kPaletteSize],
                  int scheme) {
    std::copy_n(colours, kPaletteSize, display.m_palette);
    display.m_backgroundColor = colours[0];
    display.m_colorScheme = scheme;
}

bool WriteColourTheme(const std::string& path, const std::uint32_t palette[kPaletteSize],
                      std::string* error) {
    IniFile file(path);
    file.Load();  // a new file starts empty; an unreadable one is refused by Save
    file.SetString("Version", "Version", "Vexal 3.2");
    file.SetString("Version", "Description", "Vexal Color Theme File");
    for (int i = 0; i < kPaletteSize; ++i)
        file.SetString(kColourSection, ColourKey(i), std::to_string(palette[i]));
    if (!file.Save()) {
        SetError(error, "无法写入颜色配置文件：" + path);
        return false;
    }
    return true;
}

bool ReadColourTheme(const std::string& path, std::uint32_t out[kPaletteSize], std::string* error) {
    IniFile file(path);
    if (!file.Load()) {
        SetError(error, "无法读取颜色配置文件：" + path);
        return false;
    }
    if (!file.HasSection(kColourSection)) {
        SetError(error, "这不是颜色配置文件（没有 [Color Set] 一节）：" + path);
        return false;
    }
    for (int i = 0; i < kPaletteSize; ++i)
        out[i] = ColourValue(file.Find(kColourSection, ColourKey(i)));
    return true;
}
