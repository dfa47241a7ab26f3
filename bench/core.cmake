vexal_add_bench(NAME core_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_bench.cpp LIBS vexal_core)
