# The auto-login filter editor dialog.
add_library(vexal_bbs_ui STATIC ${CMAKE_CURRENT_LIST_DIR}/SimpleFilterDlg.cpp)
target_link_libraries(vexal_bbs_ui PUBLIC vexal_core vexal_settings_ui Qt6::Widgets)
