if(TARGET vexal_view)
  vexal_add_bench(NAME bench_view
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/QtBenchMain.cpp
    LIBS vexal_view)
  vexal_add_bench(NAME session_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/session_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/QtBenchMain.cpp
            ${CMAKE_CURRENT_LIST_DIR}/BbsStream.cpp ${CMAKE_CURRENT_LIST_DIR}/LoopbackStreamer.cpp
    LIBS vexal_view Threads::Threads)
  # The loopback host of receive_cpu.py, which measures the real program under Xvfb.
  add_executable(flood_host ${CMAKE_CURRENT_LIST_DIR}/flood_host.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/BbsStream.cpp ${CMAKE_CURRENT_LIST_DIR}/LoopbackStreamer.cpp)
  target_link_libraries(flood_host PRIVATE Threads::Threads)
endif()
