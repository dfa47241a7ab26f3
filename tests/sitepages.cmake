# The site property sheet, its pages and colour theme files.
vexal_add_test(NAME test_sitepages_core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sitepages/test_sitepages_core.cpp
  LIBS vexal_sitepages_core)
vexal_add_test(NAME test_sitepages GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sitepages/test_sitepages.cpp
  LIBS vexal_sitepages Qt6::Test)
