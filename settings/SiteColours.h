// Site colour schemes and colour theme files (".vxc").
//
// A theme file is an INI text file: section "Version" names the program and the file kind,
// section "Color Set" holds "Color0" .. "Color15", each palette entry 0x00BBGGRR as an unsigned
// decimal number. This half needs no window; the colour page uses it.
#pragma once

#include <cstdint>
#include <string>

struct SiteDisplaySettings;

constexpr int kBuiltinColourSchemes = 8;  // 0 .. 7, tabled
constexpr int kBossColourScheme = 8;      // greys from the default palette
constexpr int kCustomColourScheme = 9;    // the page's custom set
constexpr int kPaletteSize = 16;

// The tabled schemes, entries 0 to 15 as 0x00BBGGRR.
extern const std::uint32_t kColourSchemes[kBuiltinColourSchemes][kPaletteSize];

// The colours of scheme 0 .. 8 into out; false (out untouched) for any other number.
bool SchemeColours(int scheme, std::uint32_t out[kPaletteSize]);

// Puts colours into the palette, the background (entry 0) and the scheme number.
void ApplyColours(SiteDisplaySettings& display, const std::uint32_t colours[kPaletteSize],
                  int scheme);

// Writes the version keys and the sixteen colours into path (other keys of the file stay).
// False with a message in error (UTF-8) when the file cannot be read or written.
bool WriteColourTheme(const std::string& path, const std::uint32_t palette[kPaletteSize],
                      std::string* error = nullptr);

// Reads the sixteen colours of a theme file into out; a colour that is missing or not a decimal
// colour number up to 0xFFFFFF reads as 10. Only a file that cannot be read, or has no
// "Color Set" section, is refused: false with a message naming the problem in error (UTF-8),
// and out is left as it was.
bool ReadColourTheme(const std::string& path, std::uint32_t out[kPaletteSize],
                     std::string* error = nullptr);
