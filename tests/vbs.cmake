# Our VBScript engine through the host's calls, with a recording site.
vexal_add_test(NAME test_vbs_engine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vbs/test_vbs_engine.cpp ${CMAKE_CURRENT_LIST_DIR}/vbs/test_vbs_errors.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vbs/test_vbs_command_line.cpp
  LIBS vexal_script Qt6::Core)
