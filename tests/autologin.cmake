vexal_add_test(NAME test_autologin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/autologin/test_matcher.cpp
  LIBS vexal_term vexal_core)
vexal_add_test(NAME test_filter_dlg GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/autologin/test_filter_dlg.cpp
  LIBS vexal_sitepages)
vexal_add_test(NAME test_autologin_live
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/autologin/test_autologin_live.cpp
  LIBS vexal_term vexal_core Qt6::Network TIMEOUT 120)
