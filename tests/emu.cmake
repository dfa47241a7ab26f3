vexal_add_test(NAME test_emu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emu/test_screen_buffer.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emu/test_emulator.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emu/test_readers.cpp
  LIBS vexal_emu)
