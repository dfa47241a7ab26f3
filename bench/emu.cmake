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
            ${CMAKE_SOURCE_DIR}/session/core/Charset.cpp
            ${CMAKE_SOURCE_DIR}/session/core/UserText.cpp
            ${CMAKE_SOURCE_DIR}/session/core/StripAnsi.cpp
            ${CMAKE_SOURCE_DIR}/session/core/TextSearch.cpp
            ${CMAKE_SOURCE_DIR}/session/core/HostAddress.cpp
            ${CMAKE_SOURCE_DIR}/session/core/KeySpec.cpp
            ${CMAKE_SOURCE_DIR}/session/core/LangStrings.cpp
            ${CMAKE_SOURCE_DIR}/session/core/Scrambler.cpp
            ${CMAKE_SOURCE_DIR}/session/core/Base64.cpp
    LIBS PkgConfig::VTERM Qt6::Core)
  set_target_properties(emu_bench PROPERTIES
    COMPILE_OPTIONS "-Wall;-Wextra;-O2;-DNDEBUG"
    LINK_OPTIONS ""
    AUTOMOC OFF)
else()
  message(STATUS "libvterm not found: emu_bench is not built")
endif()
