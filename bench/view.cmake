if(TARGET vexal_view)
  vexal_add_bench(NAME bench_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_bench.cpp LIBS vexal_view)
endif()
