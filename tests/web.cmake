# Web layer tests: the blocking HTTP client and the picture downloads against peers on loopback
# (scripted in the test, and python3's http.server), the picture decoding on generated files and
# the picture control and viewer as real widgets.
vexal_add_test(NAME test_blocking_socket
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_blocking_socket.cpp
  LIBS vexal_web TIMEOUT 60)
vexal_add_test(NAME test_picture_jobs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_picture_jobs.cpp
  LIBS vexal_web TIMEOUT 120)
vexal_add_test(NAME test_picture_decode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_picture_decode.cpp
  LIBS vexal_picture ZLIB::ZLIB TIMEOUT 60 GUI)
find_package(Qt6 REQUIRED COMPONENTS Test)
vexal_add_test(NAME test_pic_show_dlg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_pic_show_dlg.cpp
  LIBS vexal_web_ui Qt6::Test TIMEOUT 120 GUI)
