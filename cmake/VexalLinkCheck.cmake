# Every library of the program is linked whole, on its own, with only the libraries it names:
# a source that calls into a layer its library does not link (a higher one) fails this link.
# One small program per library, built with everything else.

set(VEXAL_LINK_CHECK_MAIN ${CMAKE_CURRENT_LIST_DIR}/link_check_main.cpp)

# The static libraries defined in `dir` and its subfolders, outside the tests and benches.
function(vexal_collect_libraries dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" AND t MATCHES "^vexal_")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    if(NOT sub MATCHES "/(tests|bench)(/|$)")
      vexal_collect_libraries(${sub} more)
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vexal_add_link_checks)
  vexal_collect_libraries(${CMAKE_SOURCE_DIR} libraries)
  foreach(lib IN LISTS libraries)
    add_executable(${lib}_link_check ${VEXAL_LINK_CHECK_MAIN})
    target_link_libraries(${lib}_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    set_target_properties(${lib}_link_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY
      ${CMAKE_BINARY_DIR}/link-check)
  endforeach()
endfunction()
