if(TARGET vexal_picture)
  vexal_add_bench(NAME bench_picture
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/picture_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/QtBenchMain.cpp
    LIBS vexal_picture Qt6::Widgets)
endif()
