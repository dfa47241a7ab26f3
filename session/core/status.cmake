# SetStatusText: QtCore only, so that the session core may link it without the shell.
add_library(vexal_status STATIC ${CMAKE_CURRENT_LIST_DIR}/StatusText.cpp)
target_link_libraries(vexal_status PUBLIC Qt6::Core vexal_core)
