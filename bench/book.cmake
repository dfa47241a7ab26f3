vexal_add_bench(NAME book_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/book_bench.cpp LIBS vexal_book)
