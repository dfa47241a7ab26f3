# Network layer tests: the telnet filter on byte buffers; the socket, resolver and proxy
# hand-shakes against peers on loopback (scripted in the test, and real servers).
vexal_add_test(NAME test_telnet_filter
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/test_telnet_filter.cpp
  LIBS vexal_telnet TIMEOUT 60)
vexal_add_test(NAME test_net_session
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/test_session.cpp
  LIBS vexal_term TIMEOUT 120)
# Real servers on loopback (the system telnet server, dante, tinyproxy), started by the test.
vexal_add_test(NAME test_net_peers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net/test_peers.cpp
  LIBS vexal_term TIMEOUT 240 LABELS peers)
