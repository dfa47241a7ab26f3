# Builds REFUSED, which must fail to link for want of SYMBOL, and LINKED, the same planted code
# given the library that holds SYMBOL, which must link: so the refusal is the rank's, not a
# fault of the planted code.
#   cmake -DBUILD_DIR=... -DREFUSED=target -DLINKED=target -DSYMBOL=name -P expect_link_refused.cmake
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${LINKED}
                RESULT_VARIABLE linked OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT linked EQUAL 0)
  message(FATAL_ERROR "${LINKED} should link:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${REFUSED}
                RESULT_VARIABLE refused OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(refused EQUAL 0)
  message(FATAL_ERROR "${REFUSED} linked: a call up a rank went through")
endif()
if(NOT out MATCHES "undefined reference to [`']${SYMBOL}")
  message(FATAL_ERROR "${REFUSED} failed, but not for want of ${SYMBOL}:\n${out}")
endif()
message(STATUS "${REFUSED}: refused for want of ${SYMBOL}")
