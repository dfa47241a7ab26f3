vexal_add_test(NAME test_platform_messages
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/test_messages.cpp
  LIBS vexal_platform Qt6::Core)
vexal_add_test(NAME test_platform_shared_memory
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/test_shared_memory.cpp
  LIBS vexal_platform)
vexal_add_test(NAME test_platform_safe_file
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/test_safe_file.cpp
  LIBS vexal_platform)
