# The application shell: application object, main frame, session windows, bars and the small
# dialogs (vexal_shell), the window-free pieces of it (vexal_shell_logic), and the program.
add_library(vexal_shell_logic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SessionWindowList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharedInstance.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlSock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccelManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CustomCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AddressInput.cpp)
target_link_libraries(vexal_shell_logic PUBLIC vexal_core vexal_web Qt6::Core Qt6::Network)

# The windows need the terminal view; until its library is in the tree only the logic builds.
if(NOT TARGET vexal_view)
  message(STATUS "vexal left out: the terminal view library is not in the tree yet")
  return()
endif()

add_library(vexal_shell STATIC
  ${CMAKE_CURRENT_LIST_DIR}/VexalApp.h
  ${CMAKE_CURRENT_LIST_DIR}/VexalApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrame.h
  ${CMAKE_CURRENT_LIST_DIR}/MainFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameSessions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameBbs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameMail.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Sound.h
  ${CMAKE_CURRENT_LIST_DIR}/Sound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameDesktop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameWindowState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BitmapWnd.h
  ${CMAKE_CURRENT_LIST_DIR}/BitmapWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptionButtons.h
  ${CMAKE_CURRENT_LIST_DIR}/CaptionButtons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlobalHotKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameCustom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameScript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrameEdit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChildFrame.h
  ${CMAKE_CURRENT_LIST_DIR}/ChildFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatusBar.h
  ${CMAKE_CURRENT_LIST_DIR}/StatusBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SwitchBar.h
  ${CMAKE_CURRENT_LIST_DIR}/SwitchBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmallDialogs.h
  ${CMAKE_CURRENT_LIST_DIR}/SmallDialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LockKeys.h
  ${CMAKE_CURRENT_LIST_DIR}/LockKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccelBindings.h
  ${CMAKE_CURRENT_LIST_DIR}/AccelBindings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellDeps.cpp)
target_link_libraries(vexal_shell PUBLIC vexal_shell_logic vexal_view vexal_downloads vexal_bbs_dialogs vexal_profile vexal_status
  vexal_settings_ui vexal_sitepages vexal_book vexal_core vexal_platform vexal_script Qt6::Widgets)
# The program's icon (drawn by scripts/make_program_icon.py).
qt_add_resources(vexal_shell programicon PREFIX /vexal BASE ${CMAKE_SOURCE_DIR}/res
  FILES ${CMAKE_SOURCE_DIR}/res/icons/vexal-16.png ${CMAKE_SOURCE_DIR}/res/icons/vexal-32.png
        ${CMAKE_SOURCE_DIR}/res/icons/vexal-48.png ${CMAKE_SOURCE_DIR}/res/icons/vexal-64.png)
# The keyboard lock indicators ask the X server where the program runs on X11.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(VEXAL_XCB QUIET IMPORTED_TARGET xcb)
endif()
if(VEXAL_XCB_FOUND)
  target_link_libraries(vexal_shell PRIVATE PkgConfig::VEXAL_XCB)
  target_compile_definitions(vexal_shell PRIVATE VEXAL_HAVE_XCB)
endif()

# The pieces that plug into the shell: the address book and language packs, the script host,
# the web services (each linked and installed once its library is in the tree). The program and
# the whole-program tests install them the same way.
add_library(vexal_program_pieces STATIC ${CMAKE_CURRENT_LIST_DIR}/ProgramPieces.cpp)
target_link_libraries(vexal_program_pieces PUBLIC vexal_shell vexal_web_ui vexal_picture_links
  $<TARGET_NAME_IF_EXISTS:vexal_book_shell> $<TARGET_NAME_IF_EXISTS:vexal_script_app>
  $<TARGET_NAME_IF_EXISTS:vexal_web_shell>)
target_compile_definitions(vexal_program_pieces PRIVATE
  $<$<TARGET_EXISTS:vexal_book_shell>:VEXAL_HAVE_BOOK_SHELL>
  $<$<TARGET_EXISTS:vexal_script_app>:VEXAL_HAVE_SCRIPT_APP>
  $<$<TARGET_EXISTS:vexal_web_shell>:VEXAL_HAVE_WEB_SHELL>)

add_executable(vexal ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(vexal PRIVATE vexal_program_pieces)
