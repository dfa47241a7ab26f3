# The terminal view. The window-free rules (cell metrics, key table, glyph tables, face
# mapping) form vexal_view_logic so they are tested without a display.
add_library(vexal_view_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ViewLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewKeyTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewGlyphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FontMap.cpp)
target_link_libraries(vexal_view_logic PUBLIC Qt6::Gui)
