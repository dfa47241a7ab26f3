# The batch downloads and the batch sender: the send-and-wait engine, the HTML converter, the
# walks of the article, list and digest downloads and the batch record and run (headless), and
# their dialogs on the terminal view.
add_library(vexal_download_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AutoRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HtmlConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArticleDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DigestDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BatchRecord.cpp)
target_link_libraries(vexal_download_logic PUBLIC vexal_bbs vexal_core)

if(TARGET vexal_view)
  add_library(vexal_downloads STATIC
    ${CMAKE_CURRENT_LIST_DIR}/ViewDownloadSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DownloadDialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BatDlg.cpp)
  target_link_libraries(vexal_downloads PUBLIC vexal_download_logic vexal_view vexal_settings_ui
    Qt6::Widgets)
endif()
