# Address book, quick connect and language packs.
find_package(Qt6 REQUIRED COMPONENTS Test)
vexal_add_test(NAME test_book
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/book/test_book.cpp
  LIBS vexal_book)
vexal_add_test(NAME test_addrbookdlg GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/book/test_addrbookdlg.cpp
  LIBS vexal_settings Qt6::Test)
vexal_add_test(NAME test_addrbook_clicks GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/book/test_addrbook_clicks.cpp
  LIBS vexal_sitepages Qt6::Test)
vexal_add_test(NAME test_langpack GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/book/test_langpack.cpp
  LIBS vexal_settings)
vexal_add_test(NAME test_bookshell GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/book/test_bookshell.cpp
  LIBS vexal_book_shell)
