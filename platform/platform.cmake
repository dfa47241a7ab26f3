# The thin layer that stands in for the desktop platform's interfaces: window messages, timers,
# the memory map, the reading of regular files and the INI files; further pieces add their own
# fragments beside this one.
# The reading of regular files and the safe writer, on the C library alone: the Python host
# module links them too (through vexal_private_files), so they are built position-independent
# and keep their names to themselves there.
add_library(vexal_safe_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/RegularFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeFile.cpp)
set_target_properties(vexal_safe_files PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden)

add_library(vexal_platform STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Timers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedMemory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IniFile.cpp)
target_link_libraries(vexal_platform PUBLIC Qt6::Core vexal_safe_files)
