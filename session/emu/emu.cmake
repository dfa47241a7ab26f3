# Screen buffer and terminal emulator: no widgets, so it is tested without a display.
add_library(vexal_emu STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ScreenBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnsiEmulator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnsiExecutor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnsiReaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenOverlay.cpp)
# vexal_core brings the character-set conversions the display conversion runs through.
target_link_libraries(vexal_emu PUBLIC Qt6::Core vexal_platform vexal_core)
