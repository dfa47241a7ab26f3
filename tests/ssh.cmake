vexal_add_test(NAME test_plink
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ssh/test_plink.cpp
  LIBS vexal_plink vexal_net Qt6::Core Qt6::Network TIMEOUT 180 LABELS peers)
if(TARGET vexal_view)
  vexal_add_test(NAME test_view_ssh GUI TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ssh/test_view_ssh.cpp
            ${CMAKE_CURRENT_LIST_DIR}/view/view_test_main.cpp
    LIBS vexal_messages vexal_view Qt6::Widgets Qt6::Test)
endif()
