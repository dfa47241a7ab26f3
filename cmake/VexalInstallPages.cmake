# Install-time step (see VexalInstall.cmake): each "source|destination" of VEXAL_GZIP_PAGES is
# written below the installation prefix, with "@VEXAL_SHARE_DIR@" standing for the prefix's
# shipped folder, and compressed with gzip -9n (no name or time stamp in the header). The plain
# text is made beside its destination, so that installs into several prefixes at once (the
# tests) never share it.
foreach(pair IN LISTS VEXAL_GZIP_PAGES)
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 destination)
  file(READ "${source}" text)
  string(REPLACE "@VEXAL_SHARE_DIR@" "${CMAKE_INSTALL_PREFIX}/${VEXAL_SHARE_SUBDIR}" text "${text}")
  set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${destination}")
  get_filename_component(folder "${target}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  set(plain "${target}.plain")
  file(WRITE "${plain}" "${text}")
  message(STATUS "Installing: ${target}")
  execute_process(COMMAND gzip -9n -c "${plain}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  file(REMOVE "${plain}")
  if(failed)
    message(FATAL_ERROR "gzip could not write ${target}")
  endif()
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
endforeach()
