# Web services and pictures. Without windows: the IP location database, the update check, the
# attachment upload, the URL helpers, the HTTP client they share and the picture downloads
# (vexal_web, tested without a display) and the picture decoding (vexal_picture, images only).
# Their dialogs, the picture control and the viewer are vexal_web_ui.
add_library(vexal_web STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UrlEncode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UrlActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IpLocationDb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CurlLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BbsUpload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicJobsInternal.h
  ${CMAKE_CURRENT_LIST_DIR}/PictureJobs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicWorkers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicDownload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicHeaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicCacheNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicUrls.cpp)
find_package(CURL REQUIRED)
# Only the headers at build time: the library itself is opened when the first request is made.
target_include_directories(vexal_web PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(vexal_web PUBLIC vexal_core vexal_platform Threads::Threads PRIVATE ${CMAKE_DL_LIBS})

add_library(vexal_picture STATIC ${CMAKE_CURRENT_LIST_DIR}/PictureDecode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureLayout.cpp)
target_link_libraries(vexal_picture PUBLIC vexal_web Qt6::Gui PNG::PNG)

add_library(vexal_web_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/WebDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureEx.h
  ${CMAKE_CURRENT_LIST_DIR}/PictureEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicShowDlg.h
  ${CMAKE_CURRENT_LIST_DIR}/PicShowDlg.cpp)
target_link_libraries(vexal_web_ui PUBLIC vexal_web vexal_picture vexal_settings_ui Qt6::Widgets)
