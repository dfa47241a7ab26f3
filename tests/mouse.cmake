# The mouse side: paste and link rules, hot areas per page, and the real view under the mouse.
vexal_add_test(NAME test_paste_links
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mouse/test_paste_links.cpp
  LIBS vexal_core)
vexal_add_test(NAME test_hot_areas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mouse/test_hot_areas.cpp
  LIBS vexal_hot_areas)
if(TARGET vexal_view)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  vexal_add_test(NAME test_view_mouse GUI TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mouse/test_view_mouse.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_view Qt6::Widgets Qt6::Test)
endif()
if(TARGET vexal AND TARGET vexal_shell AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/shell/xshot.cpp)
  vexal_add_program_test(NAME test_program_mouse TIMEOUT 180 XSHOT
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/mouse/test_program_mouse.py)
endif()
# The IP pop-up of the real program under Xvfb: it stays while the pointer moves over the
# address, the pointer may rest on it, and a copy there takes its text.
if(TARGET vexal AND TARGET vexal_shell AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/shell/xshot.cpp)
  vexal_add_program_test(NAME test_program_popups TIMEOUT 180 XSHOT
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/mouse/test_program_popups.py
    ARGS --make-ipdb ${CMAKE_CURRENT_LIST_DIR}/web/make_ipdb.py)
endif()
# Copy and paste on a BIG5 site through the real X clipboard: every form of a copy in its own
# encoding, and a paste into a BIG5 or a GBK session in the session's own.
if(TARGET vexal AND TARGET vexal_shell AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/shell/xshot.cpp)
  vexal_add_program_test(NAME test_program_clipboard TIMEOUT 180 XSHOT
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/mouse/test_program_clipboard.py)
endif()
