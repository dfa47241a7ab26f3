# The test BBS host checks itself (and that the committed screen dump is fresh).
find_program(VEXAL_PYTHON3 python3)
if(VEXAL_PYTHON3)
  add_test(NAME test_bbshost COMMAND ${VEXAL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/bbshost/test_bbshost.py)
  set_tests_properties(test_bbshost PROPERTIES TIMEOUT 120)
endif()

vexal_add_test(NAME test_page_state
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bbs/test_page_state.cpp
  LIBS vexal_page_state)

vexal_add_test(NAME test_entry_parsers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bbs/test_entry_parsers.cpp
  LIBS vexal_page_state)

if(VEXAL_PYTHON3)
  vexal_add_test(NAME test_live_host
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bbs/test_live_host.cpp
    LIBS vexal_page_state
    TIMEOUT 120)
  target_compile_definitions(test_live_host PRIVATE VEXAL_PYTHON3="${VEXAL_PYTHON3}"
    VEXAL_BBSHOST="${CMAKE_CURRENT_LIST_DIR}/bbshost/bbshost.py")
endif()

vexal_add_test(NAME test_messages
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bbs/test_messages.cpp
  LIBS vexal_messages)
