# The session's network layer. vexal_telnet holds the parts without other program pieces (the
# telnet filter and answers, the host-name resolver); vexal_net the connection and session
# socket. QtCore/QtNetwork only: no widgets, so every piece runs in tests without a display.
add_library(vexal_telnet STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TelnetFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Resolver.cpp)
target_link_libraries(vexal_telnet PUBLIC Qt6::Core Threads::Threads)

add_library(vexal_net STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ConnectReasons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProxySock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TypedSecrets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VexalSock.cpp)
target_link_libraries(vexal_net PUBLIC vexal_telnet vexal_asyncsock vexal_core vexal_emu vexal_status
  Qt6::Core Qt6::Network)
