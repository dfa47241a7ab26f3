// The frame pieces of BBS art (box drawing, U+2500..U+257F) drawn as shapes of their cell, on
// its own device pixels, whatever face the view paints its text with.
#pragma once

class QPainter;

// Draws the frame piece in opaque white over the w x h cell at the painter's origin; false,
// and nothing drawn, for any other character.
bool DrawFramePiece(char32_t ch, int w, int h, QPainter& p);
