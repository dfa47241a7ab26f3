# Session core: record layout, INI layer, text helpers, character sets, options, paths, links.
vexal_add_test(NAME test_core_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/core/test_site_record.cpp LIBS vexal_core)
vexal_add_test(NAME test_core_ini SOURCES ${CMAKE_CURRENT_LIST_DIR}/core/test_ini_file.cpp LIBS vexal_core)
vexal_add_test(NAME test_core_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/core/test_text_helpers.cpp LIBS vexal_core)
vexal_add_test(NAME test_core_charset SOURCES ${CMAKE_CURRENT_LIST_DIR}/core/test_charset.cpp LIBS vexal_core)
vexal_add_test(NAME test_core_options SOURCES ${CMAKE_CURRENT_LIST_DIR}/core/test_options.cpp LIBS vexal_core)
vexal_add_test(NAME test_core_paths SOURCES ${CMAKE_CURRENT_LIST_DIR}/core/test_paths_links.cpp LIBS vexal_core)
