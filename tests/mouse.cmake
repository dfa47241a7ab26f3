# The mouse side: paste and link rules, hot areas per page, and the real view under the mouse.
vexal_add_test(NAME test_paste_links
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mouse/test_paste_links.cpp
  LIBS vexal_core)
vexal_add_test(NAME test_hot_areas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mouse/test_hot_areas.cpp
  LIBS vexal_bbs)
