# The site property sheet, its pages (with the log-in prompt filter editor they open) and the
# colour theme files. The record and INI logic and the theme files need no window
# (vexal_sitepages_core); the pages are vexal_sitepages.
add_library(vexal_sitepages_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SitePagesValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SiteColours.cpp)
target_link_libraries(vexal_sitepages_core PUBLIC vexal_book vexal_core Qt6::Core)

add_library(vexal_sitepages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PropertyPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SitePages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimpleFilterDlg.cpp)
target_link_libraries(vexal_sitepages PUBLIC vexal_sitepages_core vexal_settings_ui vexal_view_logic Qt6::Widgets)
