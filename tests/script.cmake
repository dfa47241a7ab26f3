# The Python host, the module "Vexal" and the hooks, with a real interpreter.
vexal_add_test(NAME test_script_host
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/script/test_script_host.cpp
  LIBS vexal_script Qt6::Core TIMEOUT 120)
vexal_add_test(NAME test_script_quit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/script/test_script_quit.cpp
  LIBS vexal_script Qt6::Core TIMEOUT 60)
vexal_add_test(NAME test_script_live
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/script/test_script_live.cpp
  LIBS vexal_script vexal_view_copy Qt6::Core Qt6::Network TIMEOUT 120)
if(TARGET vexal_script_app)
  vexal_add_test(NAME test_script_app GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/script/test_script_app.cpp
    LIBS vexal_script_app TIMEOUT 120)
endif()
# The user's hooks and custom commands in the real program under Xvfb against the test host.
if(TARGET vexal AND TARGET vexal_shell AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/shell/xshot.cpp)
  vexal_add_program_test(NAME test_program_hooks TIMEOUT 240 XSHOT
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/script/test_program_hooks.py)
  vexal_add_program_test(NAME test_program_script_calls TIMEOUT 240
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/script/test_program_script_calls.py)
endif()
# The scripting guide: its names against the module's table and the program's hooks, and its
# worked scripts in the real program.
find_program(VEXAL_PYTHON3 python3)
if(VEXAL_PYTHON3)
  add_test(NAME test_scripting_guide COMMAND ${VEXAL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/script/test_scripting_guide.py)
endif()
if(TARGET vexal AND TARGET vexal_shell AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/shell/xshot.cpp)
  vexal_add_program_test(NAME test_program_guide TIMEOUT 240
    SCRIPT ${CMAKE_CURRENT_LIST_DIR}/script/test_program_guide.py)
endif()
