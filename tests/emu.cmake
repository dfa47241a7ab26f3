vexal_add_test(NAME test_emu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emu/test_screen_buffer.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emu/test_emulator.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emu/test_readers.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emu/test_emu_timers.cpp
  LIBS vexal_emu vexal_platform Qt6::Core)
