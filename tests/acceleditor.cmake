# The key-binding editor and the frame's menus that follow the address book, the options and
# the language, on real widgets.
find_package(Qt6 REQUIRED COMPONENTS Test)
if(TARGET vexal_book_shell)
  vexal_add_test(NAME test_accel_editor GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell/test_accel_editor.cpp
    LIBS vexal_book_shell Qt6::Test TIMEOUT 120)
endif()
