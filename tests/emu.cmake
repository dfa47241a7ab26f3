vexal_add_test(NAME test_emu
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/emu/test_screen_buffer.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emu/test_emulator.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emu/test_readers.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emu/test_screen_overlay.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emu/test_emu_timers.cpp
  LIBS vexal_emu vexal_view_copy vexal_platform Qt6::Core)

# Only the parser runs the executor: a call from outside must not compile. The planted calls
# are built only by the test, each with the project's own flags.
foreach(call NONE EXECUTE PUT_TEXT ERASE_DISPLAY)
  string(TOLOWER ${call} name)
  add_library(planted_executor_call_${name} STATIC EXCLUDE_FROM_ALL
    ${CMAKE_CURRENT_LIST_DIR}/emu/planted/CallsExecutor.cpp)
  target_compile_definitions(planted_executor_call_${name} PRIVATE CALL_${call})
  target_link_libraries(planted_executor_call_${name} PRIVATE vexal_emu)
endforeach()
add_test(NAME test_emu_executor_is_private
  COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DCONTROL=planted_executor_call_none
    -DREFUSED=planted_executor_call_execute,planted_executor_call_put_text,planted_executor_call_erase_display
    -P ${CMAKE_CURRENT_LIST_DIR}/emu/expect_compile_refused.cmake)
set_tests_properties(test_emu_executor_is_private PROPERTIES TIMEOUT 300
  RESOURCE_LOCK build_tree)
