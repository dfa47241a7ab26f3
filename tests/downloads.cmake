# The downloads: engine, converter and records headless; the dialogs against the test BBS host.
vexal_add_test(NAME test_download_logic
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads/test_download_logic.cpp
  LIBS vexal_download_logic)

if(TARGET vexal_downloads)
  vexal_add_test(NAME test_downloads_live GUI TIMEOUT 600
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads/test_downloads_live.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_downloads Qt6::Widgets)
  # Walks disturbed: a message over a page, cancel and resume, a start past the end.
  vexal_add_test(NAME test_downloads_walks GUI TIMEOUT 600
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads/test_downloads_walks.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_downloads Qt6::Widgets)
  # Hostile pages, a disk that fills, a cut connection and hostile resume records.
  vexal_add_test(NAME test_downloads_hostile GUI TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads/test_downloads_hostile.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_downloads Qt6::Widgets)
  # The files they write: planted links, Chinese folders and names, a full-screen article's page.
  vexal_add_test(NAME test_download_files GUI TIMEOUT 300
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads/test_download_files.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_downloads Qt6::Widgets)
  vexal_add_test(NAME test_batch_sender GUI TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/downloads/test_batch_sender.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_write Qt6::Widgets)
endif()
