# The terminal view. The window-free rules (cell metrics, key table, glyph tables, face
# mapping, the hot area) form vexal_view_logic so they are tested without a display.
add_library(vexal_view_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ViewLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewKeyTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewGlyphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FontMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FontFaces.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameShapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CellColours.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HotArea.cpp)
target_link_libraries(vexal_view_logic PUBLIC vexal_core Qt6::Gui PkgConfig::FONTCONFIG)

# The colour copy: the screen's rectangles as SGR text, read through the emulator alone, so
# the downloads and the scripts take it without a window.
add_library(vexal_view_copy STATIC ${CMAKE_CURRENT_LIST_DIR}/AnsiCopy.cpp)
target_link_libraries(vexal_view_copy PUBLIC vexal_emu vexal_core)

# The widget itself.
add_library(vexal_view STATIC
  ${CMAKE_CURRENT_LIST_DIR}/VexalView.h
  ${CMAKE_CURRENT_LIST_DIR}/VexalView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewFonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewPaint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TerminalPainter.h
  ${CMAKE_CURRENT_LIST_DIR}/TerminalPainter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TerminalFonts.h
  ${CMAKE_CURRENT_LIST_DIR}/TerminalFonts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewMouse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewClipboard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewLinks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewHotAreas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReplyQueue.h
  ${CMAKE_CURRENT_LIST_DIR}/TermSelection.h
  ${CMAKE_CURRENT_LIST_DIR}/ViewMoreLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewPreedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoreLine.cpp)
target_link_libraries(vexal_view PUBLIC vexal_view_logic vexal_view_copy vexal_term vexal_net vexal_emu vexal_core
  vexal_status vexal_page_state vexal_platform Qt6::Widgets)
# The account dialog of SSH sessions.
target_sources(vexal_view PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ViewSsh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UserPassDlg.cpp)
# The pointer pictures of the hot areas.
file(GLOB VEXAL_CURSOR_PICTURES ${CMAKE_SOURCE_DIR}/res/cursors/*.png)
qt_add_resources(vexal_view "view_cursors" PREFIX "/" BASE ${CMAKE_SOURCE_DIR}/res
  FILES ${VEXAL_CURSOR_PICTURES})
