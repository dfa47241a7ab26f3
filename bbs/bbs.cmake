# BBS page knowledge: the page-state recogniser, instant-message capture and the screen entry
# parsers. No widgets: tested headless through the real emulator.
add_library(vexal_bbs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ViewStatus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewStatusReaders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EntryParsers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Message.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BbsMacros.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChatHelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HotAreas.cpp)
target_link_libraries(vexal_bbs PUBLIC vexal_emu vexal_core vexal_status vexal_platform Qt6::Core)

# The view's side of the hot areas and the instant messages: members of the session view that
# act on what the page knowledge above decides.
target_sources(vexal_view PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ViewHotAreas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ViewMessages.cpp)
