# The system options sheet, its pages and the advanced options tree. What the pages show and
# store where it differs from the option (vexal_option_values) needs no window.
add_library(vexal_option_values STATIC ${CMAKE_CURRENT_LIST_DIR}/OptionValues.cpp)
target_link_libraries(vexal_option_values PUBLIC vexal_core)

add_library(vexal_optionpages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TreeOptionsCtrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyboardEdit.h
  ${CMAKE_CURRENT_LIST_DIR}/KeyboardEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionPages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptAdvPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionsSheet.cpp)
target_link_libraries(vexal_optionpages PUBLIC vexal_option_values vexal_sitepages vexal_profile Qt6::Widgets)
# The tree's state glyphs (drawn by scripts/make_tree_glyphs.py).
qt_add_resources(vexal_optionpages treeglyphs PREFIX /vexal BASE ${CMAKE_SOURCE_DIR}/res
  FILES ${CMAKE_SOURCE_DIR}/res/TreeOptions.png)
