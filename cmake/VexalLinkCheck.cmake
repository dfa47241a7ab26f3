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

# The libraries a target links, named or through the libraries it names, at any depth.
function(vexal_linked_closure target out)
  set(seen ${${out}})
  get_target_property(direct ${target} LINK_LIBRARIES)
  if(NOT direct)
    get_target_property(direct ${target} INTERFACE_LINK_LIBRARIES)
  endif()
  foreach(dep IN LISTS direct)
    if(TARGET ${dep} AND NOT dep IN_LIST seen)
      list(APPEND seen ${dep})
      vexal_linked_closure(${dep} seen)
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A library that must do without `forbidden` (a widget library, say): checked when the build
# is generated, once every library has named what it links.
function(vexal_forbid_dependency target forbidden)
  set_property(GLOBAL APPEND PROPERTY VEXAL_FORBIDDEN_DEPENDENCIES "${target}=${forbidden}")
endfunction()

function(vexal_check_forbidden_dependencies)
  get_property(rules GLOBAL PROPERTY VEXAL_FORBIDDEN_DEPENDENCIES)
  foreach(rule IN LISTS rules)
    string(REPLACE "=" ";" pair "${rule}")
    list(GET pair 0 target)
    list(GET pair 1 forbidden)
    set(closure)
    vexal_linked_closure(${target} closure)
    if(forbidden IN_LIST closure)
      message(FATAL_ERROR "${target} links ${forbidden}, which it must do without")
    endif()
  endforeach()
endfunction()
