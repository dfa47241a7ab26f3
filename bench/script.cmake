# Cost of the script hooks on the user-interface thread.
vexal_add_bench(NAME script_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_bench.cpp
  LIBS vexal_script vexal_emu Qt6::Core)
target_compile_definitions(script_bench PRIVATE VEXAL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
