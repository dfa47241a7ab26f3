# The downloads: engine, converter and records headless; the dialogs against the test BBS host.
vexal_add_test(NAME test_download_logic
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads/test_download_logic.cpp
  LIBS vexal_download_logic)

if(TARGET vexal_downloads)
  vexal_add_test(NAME test_downloads_live GUI TIMEOUT 480
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads/test_downloads_live.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_downloads Qt6::Widgets)
  vexal_add_test(NAME test_batch_sender GUI TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads/test_batch_sender.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_downloads Qt6::Widgets)
endif()
