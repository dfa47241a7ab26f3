# Web services and pictures: the blocking HTTP client and the picture downloads (vexal_web,
# window-free), the picture decoding (vexal_picture, images without windows) and the picture
# control and viewer (vexal_web_ui).
add_library(vexal_web STATIC
  ${CMAKE_CURRENT_LIST_DIR}/BlockingSocket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureJobs.cpp)
target_link_libraries(vexal_web PUBLIC vexal_core vexal_platform Threads::Threads)
add_library(vexal_picture STATIC ${CMAKE_CURRENT_LIST_DIR}/PictureDecode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureLayout.cpp)
target_link_libraries(vexal_picture PUBLIC vexal_web Qt6::Gui PNG::PNG)
add_library(vexal_web_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PictureEx.h
  ${CMAKE_CURRENT_LIST_DIR}/PictureEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PicShowDlg.h
  ${CMAKE_CURRENT_LIST_DIR}/PicShowDlg.cpp)
target_link_libraries(vexal_web_ui PUBLIC vexal_picture Qt6::Widgets)
