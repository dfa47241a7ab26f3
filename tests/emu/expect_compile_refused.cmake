# Builds CONTROL, which must build, then each of REFUSED, which must fail to compile because
# what it calls is private: so a refusal is the access rule's, not a fault of the planted code.
#   cmake -DBUILD_DIR=... -DCONTROL=target -DREFUSED=target,target -P expect_compile_refused.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${CONTROL}
                RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "${CONTROL} should build:\n${out}")
endif()
string(REPLACE "," ";" refused_targets "${REFUSED}")
foreach(target IN LISTS refused_targets)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE refused OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(refused EQUAL 0)
    message(FATAL_ERROR "${target} compiled: a call into the executor went through")
  endif()
  if(NOT out MATCHES "private")
    message(FATAL_ERROR "${target} failed, but not because the call is private:\n${out}")
  endif()
  message(STATUS "${target}: refused, the call is private")
endforeach()
