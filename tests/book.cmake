# Address book, quick connect and language packs.
vexal_add_test(NAME test_book
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/book/test_book.cpp
  LIBS vexal_book)
