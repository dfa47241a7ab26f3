# The layer check itself: planted breaches must fail it, the source tree must pass.
add_test(NAME test_check_layers COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/layers/test_check_layers.py)
set_tests_properties(test_check_layers PROPERTIES TIMEOUT 180)
