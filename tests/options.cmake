# The system options sheet, its pages and the advanced options tree with real widgets
# (offscreen), and the sheet's OK reaching the sessions of a running main frame.
vexal_add_test(NAME test_option_pages GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/options/test_option_pages.cpp
  LIBS vexal_optionpages)

if(TARGET vexal_book_shell)
  vexal_add_test(NAME test_options_applied GUI
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/options/test_options_applied.cpp
    LIBS vexal_book_shell)
endif()
