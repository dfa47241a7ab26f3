# What our VBScript interpreter costs per statement, per string step and per call.
vexal_add_bench(NAME vbs_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/vbs_bench.cpp
  LIBS vexal_script Qt6::Core)
