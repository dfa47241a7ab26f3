# The session without its window: connection, SSH log-in, emulator, page recogniser and site.
# QtCore only: no widgets, so a whole session runs in tests and tools without a display (the
# link check below fails the build when a widget library joins its dependencies).
add_library(vexal_term STATIC
  ${CMAKE_CURRENT_LIST_DIR}/VexalSession.h
  ${CMAKE_CURRENT_LIST_DIR}/VexalSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionStart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SshLogin.cpp)
# vexal_page_state is the page recogniser below the session, which every session owns.
target_link_libraries(vexal_term PUBLIC vexal_net vexal_emu vexal_core vexal_status vexal_plink
  vexal_page_state vexal_platform Qt6::Core)
vexal_forbid_dependency(vexal_term Qt6::Widgets)
