# The program. Until the main frame lands this starts an empty main window.
add_executable(vexal ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(vexal PRIVATE vexal_platform Qt6::Widgets)
