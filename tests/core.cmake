# Session core: record layout, INI layer, text helpers, character sets, options, paths, links.
foreach(_t site_record ini_file text_helpers charset options paths_links garble_repair)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/core/test_${_t}.cpp)
    vexal_add_test(NAME test_core_${_t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/core/test_${_t}.cpp LIBS vexal_core)
  endif()
endforeach()
# The font-face check sits with the view's font pieces; the text-helper test checks it too.
target_link_libraries(test_core_text_helpers PRIVATE vexal_view_logic)
