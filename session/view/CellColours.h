// How a screen cell's attribute becomes the colours it is painted in: the palette indexes for
// its bold, reverse and bright-background flags, the selection and the highlighted link, and
// the grey palette the view may switch to.
#pragma once

#include "session/emu/ScreenBuffer.h"

#include <cstdint>

// Palette indexes a cell is painted with.
struct CellColours {
    int fg;
    int bg;
};

class CCellColours {
public:
    // linkStyle is set for the cells of the highlighted link; mouseMenu is the option MouseMenu
    // (0..4), selBackHi the option SelBackHi.
    static CellColours Of(const ScreenCell& cell, bool selected, bool linkStyle, int mouseMenu,
                          bool selBackHi);

    // The grey palette: every colour of the site's palette in its grey, and back.
    bool Grey() const { return m_grey; }
    // Switches the palette in place (the colours are kept to come back to) and makes its
    // colour 0 the background.
    void ToggleGrey(std::uint32_t (&palette)[16], std::uint32_t& background);

private:
    bool m_grey = false;
    std::uint32_t m_kept[16] = {};
};
