# The downloads against the real-site stage's servers, engine against floor (run by hand).
if(TARGET vexal_downloads)
  find_package(GTest REQUIRED)
  vexal_add_bench(NAME download_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/download_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/QtBenchMain.cpp
    LIBS vexal_messages vexal_downloads GTest::gtest)
  target_include_directories(download_bench PRIVATE ${CMAKE_SOURCE_DIR})
endif()
