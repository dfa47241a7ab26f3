# The layer check itself: planted breaches must fail it, the source tree must pass.
add_test(NAME test_check_layers COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/layers/test_check_layers.py)
set_tests_properties(test_check_layers PROPERTIES TIMEOUT 180)

# The link holds the ranks inside a layer: a call planted in a folder's library into a folder a
# rank above it leaves an undefined reference once the library is linked whole with what it
# names, as the build's link checks do. Built only by the test, one pair at a time.
set(VEXAL_PLANTED_DIR ${CMAKE_CURRENT_LIST_DIR}/layers/planted)
function(vexal_planted_rank_call name source library symbol owner)
  foreach(kind refused linked)
    add_library(planted_${name}_${kind} STATIC EXCLUDE_FROM_ALL ${VEXAL_PLANTED_DIR}/${source})
    target_link_libraries(planted_${name}_${kind} PUBLIC ${library})
    add_executable(planted_${name}_${kind}_link EXCLUDE_FROM_ALL ${VEXAL_LINK_CHECK_MAIN})
    target_link_libraries(planted_${name}_${kind}_link PRIVATE
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,planted_${name}_${kind}>")
  endforeach()
  target_link_libraries(planted_${name}_linked PUBLIC ${owner})
  add_test(NAME test_link_refuses_${name}
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DREFUSED=planted_${name}_refused_link -DLINKED=planted_${name}_linked_link
      -DSYMBOL=${symbol} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/layers/expect_link_refused.cmake)
  set_tests_properties(test_link_refuses_${name} PROPERTIES TIMEOUT 300
    RESOURCE_LOCK build_tree)
endfunction()
vexal_planted_rank_call(message_to_write MessageCallsWrite.cpp vexal_message_dialogs
  PostArticleEnabled vexal_write)
vexal_planted_rank_call(keys_to_app KeysCallApp.cpp vexal_keys
  ClassifyCommandLineArgument vexal_shell_logic)
# A session runs without widgets: a widget call planted in its library finds nothing to link.
vexal_planted_rank_call(session_to_widgets SessionCallsWidgets.cpp vexal_term
  QApplication::beep Qt6::Widgets)
