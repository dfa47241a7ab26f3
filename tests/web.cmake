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
