# The format check itself: planted mis-formatted lines must fail it, the source tree must pass.
add_test(NAME test_check_format COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/format/test_check_format.py)
set_tests_properties(test_check_format PROPERTIES TIMEOUT 300)
