# The emulator benchmark is compiled from the emulator's own sources with optimisation and
# without the sanitizers, whatever the build type, so that its figures mean something even in
# the sanitized test build; libvterm (a system library) is optimised anyway.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM IMPORTED_TARGET vterm)
if(VTERM_FOUND)
  vexal_add_bench(NAME emu_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/emu_bench.cpp
            ${CMAKE_CURRENT_LIST_DIR}/BbsStream.cpp
            ${CMAKE_SOURCE_DIR}/session/emu/ScreenBuffer.cpp
            ${CMAKE_SOURCE_DIR}/session/emu/AnsiEmulator.cpp
            ${CMAKE_SOURCE_DIR}/session/emu/AnsiExecutor.cpp
            ${CMAKE_SOURCE_DIR}/session/emu/AnsiReaders.cpp
            ${CMAKE_SOURCE_DIR}/session/emu/ScreenOverlay.cpp
            ${CMAKE_SOURCE_DIR}/session/core/Charset.cpp
            ${VEXAL_TEXT_HELPER_SOURCES}
    LIBS PkgConfig::VTERM Qt6::Core)
  set_target_properties(emu_bench PROPERTIES
    COMPILE_OPTIONS "-Wall;-Wextra;-O2;-DNDEBUG"
    LINK_OPTIONS ""
    AUTOMOC OFF)
else()
  message(STATUS "libvterm not found: emu_bench is not built")
endif()
