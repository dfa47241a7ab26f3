# The desktop side of the shell: hot-key record and capture edit (real widget, offscreen), the
# shared instance block and the control port between real processes.
vexal_add_test(NAME test_hot_key GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop/test_hot_key.cpp
  LIBS vexal_optionpages Qt6::Test)

if(TARGET vexal_book_shell)
  add_executable(control_probe ${CMAKE_CURRENT_LIST_DIR}/desktop/control_probe.cpp)
  target_link_libraries(control_probe PRIVATE vexal_desktop_logic)
  vexal_add_test(NAME test_control_port GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop/test_control_port.cpp
    LIBS vexal_book_shell Qt6::Test)
  if(TARGET test_control_port)
    add_dependencies(test_control_port control_probe)
    target_compile_definitions(test_control_port PRIVATE VEXAL_CONTROL_PROBE="$<TARGET_FILE:control_probe>")
  endif()
endif()

if(TARGET vexal)
  vexal_add_program_test(NAME test_desktop_program TIMEOUT 180
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/desktop/test_desktop_program.py)
endif()

# A runtime folder that is not the user's own (another user's, open to others, a link, or the
# usual folder in the temporary folder taken by another user): the real program starts without
# a box, in a folder of the user's own.
if(TARGET vexal)
  vexal_add_program_test(NAME test_runtime_folder TIMEOUT 450
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/desktop/test_runtime_folder.py)
endif()

# bbs:// links through Debian's xdg-open under openbox, once the program has run: the build's own
# entry, and the entry of the program installed into a scratch prefix.
if(TARGET vexal)
  vexal_add_program_test(NAME test_link_handler TIMEOUT 600
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/desktop/test_link_handler.py ARGS --build ${CMAKE_BINARY_DIR})
endif()

# The main window's place and size between runs (with and without a window manager), replay
# and quick connect, driven with keys and xdotool on the real program.
if(TARGET vexal)
  vexal_add_program_test(NAME test_window_journeys TIMEOUT 600 XSHOT
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/desktop/test_window_journeys.py)
endif()

if(TARGET vexal_shell)
  vexal_add_test(NAME test_desktop_frame GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop/test_desktop_frame.cpp
    LIBS vexal_shell Qt6::Test)
endif()

# The global grab refused on a real X server (the test starts its own Xvfb).
if(TARGET vexal_shell)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(VEXAL_TEST_XCB QUIET IMPORTED_TARGET xcb)
  endif()
  if(VEXAL_TEST_XCB_FOUND)
    vexal_add_test(NAME test_hot_key_grab
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop/test_hot_key_grab.cpp
      LIBS vexal_shell PkgConfig::VEXAL_TEST_XCB TIMEOUT 60)
  endif()
endif()
