find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM IMPORTED_TARGET vterm)
if(VTERM_FOUND)
  vexal_add_bench(NAME emu_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/emu_bench.cpp
    LIBS vexal_emu PkgConfig::VTERM)
else()
  message(STATUS "libvterm not found: emu_bench is not built")
endif()
