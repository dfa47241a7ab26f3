# The views' picture links joined to the viewer; the program and its tests install them alike.
add_library(vexal_picture_links STATIC ${CMAKE_CURRENT_LIST_DIR}/PictureLinks.cpp)
target_link_libraries(vexal_picture_links PUBLIC vexal_web_ui vexal_view)
