vexal_add_bench(NAME bbs_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bbs_bench.cpp LIBS vexal_page_state)
target_compile_definitions(bbs_bench PRIVATE VEXAL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
