# The thin layer that stands in for the desktop platform's interfaces: window messages, timers,
# the memory map, the reading of regular files and the INI files; further pieces add their own
# fragments beside this one.
add_library(vexal_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Timers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegularFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp)
target_link_libraries(vexal_platform PUBLIC Qt6::Core)
