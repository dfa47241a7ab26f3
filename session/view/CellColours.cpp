// The colour rules of painted cells.
#include "session/view/CellColours.h"

#include "session/view/ViewLayout.h"

#include <utility>

CellColours CCellColours::Of(const ScreenCell& cell, bool selected, bool linkStyle, int mouseMenu,
                             bool selBackHi) {
    int fg = cell.Fg();
    int bg = cell.Bg();
    bool brightFg = false;
    bool brightBg = (cell.Flags() & ScreenCell::kBrightBg) != 0;
    if (linkStyle) {
        if (mouseMenu == 0 || mouseMenu == 4) brightBg = true;
        if (mouseMenu == 1 || mouseMenu == 3 || mouseMenu == 4) brightFg = true;
    }
    if (cell.Flags() & ScreenCell::kReverse) std::swap(fg, bg);
    const bool selHi = selected && selBackHi;
    if (selHi) brightFg = !brightFg;
    const bool bold = (cell.Flags() & ScreenCell::kBold) != 0;
    // Bold and brightFg cancel each other: a bold cell under a bright link or a bright selection
    // keeps its plain colour.
    if (bold != brightFg && fg < 8) fg += 8;
    if ((brightBg || selHi) && bg < 8) bg += 8;
    if (selected) {
        // Inverts within each half of the palette, so brightness survives: a plain 7 on 0 becomes
        // 0 on 7, and with selBackHi it is first raised to 15 on 8, then becomes 8 on 15.
        fg = fg < 8 ? 7 - fg : 23 - fg;
        bg = bg < 8 ? 7 - bg : 23 - bg;
    }
    return {fg, bg};
}

void CCellColours::ToggleGrey(std::uint32_t (&palette)[16], std::uint32_t& background) {
    if (!m_grey) {
        for (int i = 0; i < 16; ++i) {
            m_kept[i] = palette[i];
            palette[i] = GreyOfColour(palette[i]);
        }
    } else {
        // Puts back the colours kept at the switch to grey; changes made to the palette since then
        // are lost.
        for (int i = 0; i < 16; ++i) palette[i] = m_kept[i];
    }
    background = palette[0];
    m_grey = !m_grey;
}
