# A test whose source is gone (renamed, or never added) stops the configure: left out quietly,
# it would leave the suite without anyone noticing.
function(vexal_require_test_sources name)
  foreach(src IN LISTS ARGN)
    if(NOT EXISTS ${src})
      message(FATAL_ERROR "test ${name}: ${src} does not exist")
    endif()
  endforeach()
endfunction()

# vexal_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [GUI] [TIMEOUT s] [LABELS l ...])
# One GoogleTest program, run as one CTest test. GUI tests get the offscreen Qt platform.
function(vexal_add_test)
  cmake_parse_arguments(T "GUI" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  vexal_require_test_sources(${T_NAME} ${T_SOURCES})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    VEXAL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data" VEXAL_BUILD_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0" "UBSAN_OPTIONS=print_stacktrace=1")
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# vexal_add_program_test(NAME name SCRIPT file.py TIMEOUT s [XSHOT] [ARGS ...])
# A Python test that drives the real program from outside, with the test BBS host (and, with
# XSHOT, the screenshot tool that reads the X server's own pixels). The shared helpers of
# tests/lib are importable by their module names; a script that exits 77 (a tool it needs is
# missing) is counted as skipped, not passed.
function(vexal_add_program_test)
  cmake_parse_arguments(T "XSHOT" "NAME;SCRIPT;TIMEOUT" "ARGS" ${ARGN})
  vexal_require_test_sources(${T_NAME} ${T_SCRIPT})
  set(tools --vexal $<TARGET_FILE:vexal> --bbshost ${CMAKE_SOURCE_DIR}/tests/bbshost/bbshost.py)
  if(T_XSHOT)
    list(APPEND tools --xshot $<TARGET_FILE:vexal_xshot>)
  endif()
  add_test(NAME ${T_NAME} COMMAND python3 ${T_SCRIPT} ${tools} ${T_ARGS})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE 77
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1;PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/lib")
endfunction()

# vexal_add_bench(NAME name SOURCES ... LIBS ...)
function(vexal_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
