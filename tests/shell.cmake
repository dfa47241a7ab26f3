# Shell tests: the window-free pieces, the widgets under the offscreen platform, and the real
# program under Xvfb against the scripted test BBS host.
vexal_add_test(NAME test_shell_logic
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_shell_logic.cpp
  LIBS vexal_shell_logic)

vexal_add_test(NAME test_accel_manager
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_accel_manager.cpp
  LIBS vexal_keys)

vexal_add_test(NAME test_address_input
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_address_input.cpp
  LIBS vexal_keys)

vexal_add_test(NAME test_shell_profile
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_user_profile.cpp
  LIBS vexal_profile)

if(NOT TARGET vexal_shell)
  return()
endif()

vexal_add_test(NAME test_shell_widgets GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_shell_widgets.cpp
  LIBS vexal_shell Qt6::Test)

vexal_add_test(NAME test_own_icons GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_own_icons.cpp
  LIBS vexal_shell)

vexal_add_test(NAME test_bbs_commands GUI TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_bbs_commands.cpp
  LIBS vexal_shell)

vexal_add_test(NAME test_shell_keys GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_shell_keys.cpp
  LIBS vexal_shell Qt6::Test TIMEOUT 120)

vexal_add_test(NAME test_vbs_host GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_vbs_host.cpp
  LIBS vexal_shell vexal_picture_links Qt6::Test TIMEOUT 120)

# A picture of the X display, for the end-to-end test's record.
add_executable(vexal_xshot ${CMAKE_CURRENT_LIST_DIR}/shell/xshot.cpp)
target_link_libraries(vexal_xshot PRIVATE Qt6::Gui)

vexal_add_program_test(NAME test_shell_program TIMEOUT 420 XSHOT
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/shell/test_program.py)

# Keys and clicks through the X server (xdotool): the address box, the program's own
# addresses, keys that are also menu-bar letters.
vexal_add_program_test(NAME test_program_keys TIMEOUT 240 XSHOT
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/shell/test_program_keys.py)

# A termination request ends the real program within seconds, its settings saved: at each moment
# of its start, boss mode, a message box over the address book, a script hook stuck inside C
# code; and the X server going away still leaves the run's settings saved.
vexal_add_program_test(NAME test_program_ending TIMEOUT 600
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/shell/test_program_ending.py)

# What the real program does with links and FIFOs planted at the names of its files, with
# files no real one is, with what an interrupted run left behind, and with control datagrams too
# long or too many.
vexal_add_program_test(NAME test_program_files TIMEOUT 420
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/shell/test_program_files.py)

# The program's pieces fill every hook that is theirs; one left empty is named.
if(TARGET vexal_program_pieces)
vexal_add_test(NAME test_hook_tables GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_hook_tables.cpp
  LIBS vexal_program_pieces)
endif()

# Every menu command of the real program acts or is greyed for its stated reason; the address
# box, the clipboard and the script commands against the test BBS host.
if(TARGET vexal_program_pieces)
vexal_add_test(NAME test_frame_commands GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_frame_commands.cpp
  LIBS vexal_program_pieces Qt6::Test TIMEOUT 240)
endif()

# The English pack leaves no Chinese text in any menu, bar, sheet page or dialog.
if(TARGET vexal_program_pieces)
vexal_add_test(NAME test_english_pack GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_english_pack.cpp
  LIBS vexal_program_pieces Qt6::Network Qt6::Test TIMEOUT 300)
target_compile_definitions(test_english_pack PRIVATE VEXAL_SOURCE_RES="${CMAKE_SOURCE_DIR}/res")
endif()

# The build that ./run.sh makes, in a scratch folder: the repair table is made with the program
# and found beside it.
vexal_add_program_test(NAME test_run_build TIMEOUT 300
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/shell/test_run_build.py)

# The program installed into a scratch prefix and as a Debian package unpacked into a scratch
# root, started from there.
vexal_add_program_test(NAME test_install TIMEOUT 600
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/shell/test_install.py ARGS --build ${CMAKE_BINARY_DIR})

# Where the windows open on X servers without a window manager: every dialog inside a 640x480
# screen, the main window at its kept place and size (or in the middle on a first start).
if(TARGET vexal)
  vexal_add_program_test(NAME test_program_windows TIMEOUT 300
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/shell/test_program_windows.py)
endif()

# lintian on the Debian package of this build.
vexal_add_program_test(NAME test_package_lint TIMEOUT 900
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/shell/test_package_lint.py ARGS --build ${CMAKE_BINARY_DIR})
