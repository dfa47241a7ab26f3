vexal_add_test(NAME test_plink
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plink/test_plink.cpp
  LIBS vexal_plink Qt6::Core TIMEOUT 120)
set_property(TEST test_plink APPEND PROPERTY ENVIRONMENT
  "VEXAL_SSHD_PEER=${CMAKE_CURRENT_LIST_DIR}/plink/sshd_peer.sh")
