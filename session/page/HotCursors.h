// The pointer shapes a hot area asks the terminal view for, named by what a click on the cell
// under them does; the view turns each into a cursor of its own.
#pragma once

// Pointer shapes. The numbered ones are our own small pictures (res/cursors); the others are
// the desktop's own shapes.
enum HotCursor : int {
    kCursorArrow = 0,
    kCursorIBeam = 1,
    kCursorNo = 2,
    kCursorBack = 1027,
    kCursorUp = 1012,
    kCursorDown = 1013,
    kCursorPrevPage = 1032,
    kCursorNextPage = 1034,
    kCursorEnter = 1035,
    kCursorHand = 1044,
    kCursorFirst = 1045,
    kCursorLast = 1081,
};
