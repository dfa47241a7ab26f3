vexal_add_test(NAME test_view_layout
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_view_layout.cpp
  LIBS vexal_view_logic)
vexal_add_test(NAME test_view_keytable
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_view_keytable.cpp
  LIBS vexal_view_logic)
vexal_add_test(NAME test_hot_area
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_hot_area.cpp
  LIBS vexal_view_logic)
if(TARGET vexal_view)
  vexal_add_test(NAME test_view_paint GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_view_paint.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_view Qt6::Widgets)
endif()
find_package(Qt6 REQUIRED COMPONENTS Test)
if(TARGET vexal_view)
  vexal_add_test(NAME test_view_session GUI TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_view_session.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_view Qt6::Widgets Qt6::Network Qt6::Test)
endif()
if(TARGET vexal_view)
  add_executable(vexal_view_demo ${CMAKE_CURRENT_LIST_DIR}/view/view_demo.cpp)
  target_link_libraries(vexal_view_demo PRIVATE vexal_view Qt6::Widgets)
endif()
if(TARGET vexal_view)
  vexal_add_test(NAME test_view_bbshost GUI TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_view_bbshost.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_view vexal_book Qt6::Widgets Qt6::Test)
endif()
if(TARGET vexal_message_dialogs)
  vexal_add_test(NAME test_view_messages GUI TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_view_messages.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_message_dialogs Qt6::Widgets)
  vexal_add_test(NAME test_writing GUI TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_writing.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_write Qt6::Widgets Qt6::Test)
endif()
# The blinking caret on the X server's own pixels: the real program under an Xvfb without
# MIT-SHM and under one with it, screenshots through the server.
if(TARGET vexal AND TARGET vexal_shell AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/shell/xshot.cpp)
  vexal_add_program_test(NAME test_program_caret TIMEOUT 240 XSHOT
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/view/test_program_caret.py)
endif()

# Default colours after a colour (ESC [ 39 m, ESC [ 49 m) on the X server's own pixels.
if(TARGET vexal AND TARGET vexal_shell AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/shell/xshot.cpp)
  vexal_add_program_test(NAME test_program_colours TIMEOUT 240 XSHOT
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/view/test_program_colours.py)
endif()

# The terminal painted at the screen's own resolution: the real program under Xvfb at scale
# factors 1, 2, 1.5, 1.25 and 1.75, with and without MIT-SHM, with the installed faces and with
# WenQuanYi alone, screenshots through the server.
if(TARGET vexal AND TARGET vexal_shell AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/shell/xshot.cpp)
  vexal_add_program_test(NAME test_program_hidpi TIMEOUT 300 XSHOT
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/view/test_program_hidpi.py)
endif()

# Pinyin typed through a real input method (fcitx5 on a private bus): the composition drawn at
# the cursor on the X server's pixels, the committed text at the host.
if(TARGET vexal AND TARGET vexal_shell AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/shell/xshot.cpp)
  vexal_add_program_test(NAME test_program_preedit TIMEOUT 240 XSHOT
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/view/test_program_preedit.py)
endif()
if(TARGET vexal_view)
  vexal_add_test(NAME test_view_after_pass GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_view_after_pass.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_view Qt6::Widgets)
endif()
vexal_add_test(NAME test_ansi_copy
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/view/test_ansi_copy.cpp
  LIBS vexal_view_copy vexal_platform Qt6::Core)
