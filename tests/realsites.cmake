# The real-site stage: the kit's real BBS servers (../shared/realsites) built, started and filled
# once for the stage by tests/realsites/realsites.py (a fixture), and each engine driven against
# each server. Every test of a site holds that site's lock, so the three servers run side by
# side while the tests of one server take their turns. Without the kit, or when not root, the
# fixture says why and every test skips with that line.
set(VEXAL_REALSITES_STATE ${CMAKE_BINARY_DIR}/realsites/state.json)
find_program(VEXAL_PYTHON3_REALSITES python3)
if(VEXAL_PYTHON3_REALSITES AND TARGET vexal_downloads AND TARGET vexal_write)
  add_test(NAME realsites_setup
    COMMAND ${VEXAL_PYTHON3_REALSITES} ${CMAKE_CURRENT_LIST_DIR}/realsites/realsites.py setup
            ${VEXAL_REALSITES_STATE})
  set_tests_properties(realsites_setup PROPERTIES FIXTURES_SETUP realsites TIMEOUT 1800
    LABELS realsites)
  add_test(NAME realsites_cleanup
    COMMAND ${VEXAL_PYTHON3_REALSITES} ${CMAKE_CURRENT_LIST_DIR}/realsites/realsites.py cleanup
            ${VEXAL_REALSITES_STATE})
  set_tests_properties(realsites_cleanup PROPERTIES FIXTURES_CLEANUP realsites LABELS realsites)

  # vexal_add_realsite_test(NAME name SOURCES ... LIBS ... [TIMEOUT s] [SHAPED_PENDING]): one
  # GoogleTest program whose tests are instantiated per route to a site (suffix /kbs, /ptt,
  # /dream straight, /kbs_shaped, /ptt_shaped, /dream_shaped through the site's relay, where
  # replies come in pieces and late), run as one CTest test per route, holding its site's lock.
  # SHAPED_PENDING: the program does not hold through the relay yet; its shaped routes are
  # listed, and reported by ctest as disabled, until it does.
  function(vexal_add_realsite_test)
    cmake_parse_arguments(T "SHAPED_PENDING" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    vexal_require_test_sources(${T_NAME} ${T_SOURCES})
    find_package(GTest REQUIRED)
    add_executable(${T_NAME} ${T_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Widgets GTest::gtest GTest::gmock)
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT 600)
    endif()
    foreach(route kbs ptt dream kbs_shaped ptt_shaped dream_shaped)
      string(REPLACE "_shaped" "" site ${route})
      add_test(NAME ${T_NAME}_${route} COMMAND ${T_NAME} --gtest_filter=*/${route})
      set_tests_properties(${T_NAME}_${route} PROPERTIES TIMEOUT ${T_TIMEOUT}
        FIXTURES_REQUIRED realsites RESOURCE_LOCK realsite_${site} RUN_SERIAL TRUE LABELS realsites
        ENVIRONMENT "VEXAL_REALSITES_STATE=${VEXAL_REALSITES_STATE};QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
      if(T_SHAPED_PENDING AND NOT route STREQUAL site)
        set_tests_properties(${T_NAME}_${route} PROPERTIES DISABLED TRUE)
      endif()
    endforeach()
  endfunction()

  vexal_add_realsite_test(NAME test_realsite_pages
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/realsites/test_realsite_pages.cpp
    LIBS vexal_messages vexal_downloads)
  vexal_add_realsite_test(NAME test_realsite_writing
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/realsites/test_realsite_writing.cpp
    LIBS vexal_messages vexal_downloads vexal_write SHAPED_PENDING)

  vexal_add_realsite_test(NAME test_realsite_downloads
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/realsites/test_realsite_downloads.cpp
    LIBS vexal_messages vexal_downloads SHAPED_PENDING)
  # The downloads' own helpers (tests/downloads) find the test data, and the stage's message
  # sender beside it, through this.
  target_compile_definitions(test_realsite_downloads PRIVATE
    VEXAL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data" VEXAL_BUILD_DIR="${CMAKE_BINARY_DIR}")
endif()
