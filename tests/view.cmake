vexal_add_test(NAME test_view_layout
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_view_layout.cpp
  LIBS vexal_view_logic)
vexal_add_test(NAME test_view_keytable
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_view_keytable.cpp
  LIBS vexal_view_logic)
