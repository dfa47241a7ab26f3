# Web services: the IP location database, the update check and the URL helpers need no window
# (vexal_web, tested without a display); their dialogs are vexal_web_ui.
add_library(vexal_web STATIC
  ${CMAKE_CURRENT_LIST_DIR}/UrlEncode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UrlActions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IpLocationDb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpdateCheck.cpp)
find_package(CURL REQUIRED)
target_link_libraries(vexal_web PUBLIC vexal_core PRIVATE CURL::libcurl)

add_library(vexal_web_ui STATIC ${CMAKE_CURRENT_LIST_DIR}/WebDialogs.cpp)
target_link_libraries(vexal_web_ui PUBLIC vexal_web vexal_settings_ui Qt6::Widgets)

# The shell's hooks filled in by this piece (the program links it with the shell).
if(TARGET vexal_shell)
  add_library(vexal_web_shell STATIC ${CMAKE_CURRENT_LIST_DIR}/WebShell.cpp ${CMAKE_CURRENT_LIST_DIR}/RepairShell.cpp)
  target_link_libraries(vexal_web_shell PUBLIC vexal_web_ui vexal_shell)
endif()
