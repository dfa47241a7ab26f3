# Web services: IP location database, URL dialog actions and query encoder, update check.
if(TARGET vexal_web)
  vexal_add_test(NAME test_web_ip_location SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_ip_location.cpp
    LIBS vexal_web)
  vexal_add_test(NAME test_web_url SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_url.cpp LIBS vexal_web)
endif()
if(TARGET vexal_web)
  vexal_add_test(NAME test_web_update SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_update.cpp LIBS vexal_web
    TIMEOUT 120)
endif()
if(TARGET vexal_web_ui)
  vexal_add_test(NAME test_web_dialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_web_dialogs.cpp
    LIBS vexal_web_ui GUI)
endif()
# Pictures: the downloads against peers on loopback (scripted in the test, python3's http.server
# and a TLS server), the picture decoding on generated files and
# the picture control and viewer as real widgets.
vexal_add_test(NAME test_picture_jobs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_picture_jobs.cpp
  LIBS vexal_web TIMEOUT 120)
vexal_add_test(NAME test_picture_decode
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_picture_decode.cpp
  LIBS vexal_picture ZLIB::ZLIB TIMEOUT 60 GUI)
find_package(Qt6 REQUIRED COMPONENTS Test)
vexal_add_test(NAME test_pic_show_dlg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_pic_show_dlg.cpp
  LIBS vexal_web_ui Qt6::Test Qt6::Network TIMEOUT 120 GUI)
# The hover preview end to end: a real view's picture link, the loopback HTTP server and the viewer.
vexal_add_test(NAME test_picture_hover
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_picture_hover.cpp
          ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
  LIBS vexal_messages vexal_picture_links Qt6::Test Qt6::Network TIMEOUT 120 GUI)
# The attachment upload against the loopback BBS web server (tests/bbsweb/bbsweb.py).
if(TARGET vexal_web)
  vexal_add_test(NAME test_bbs_upload SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_bbs_upload.cpp LIBS vexal_web
    TIMEOUT 120)
endif()
# The shell's web hooks (IP pop-up, open-URL dialog) with a real main window.
if(TARGET vexal_web_shell)
  vexal_add_test(NAME test_web_shell GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/web/test_web_shell.cpp
    LIBS vexal_web_shell Qt6::Test)
endif()
