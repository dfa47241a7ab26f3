# The pieces that wire the lower layers into the shell: each fills the shell's hooks for one
# subsystem (the program links them with the shell and calls their Install functions).

# The address book, the site sheet, the options sheet and the key-binding editor.
add_library(vexal_book_shell STATIC ${CMAKE_CURRENT_LIST_DIR}/BookShell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OptionsShell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AccelMapDlg.h ${CMAKE_CURRENT_LIST_DIR}/AccelMapDlg.cpp)
target_link_libraries(vexal_book_shell PUBLIC vexal_settings vexal_shell vexal_sitepages vexal_optionpages)

# The web services: IP look-up and update commands, and the garbled-text repair.
add_library(vexal_web_shell STATIC ${CMAKE_CURRENT_LIST_DIR}/WebShell.cpp ${CMAKE_CURRENT_LIST_DIR}/RepairShell.cpp)
target_link_libraries(vexal_web_shell PUBLIC vexal_web_ui vexal_shell)

# The script host over the main frame and its views; the program calls InstallScriptHost().
add_library(vexal_script_app STATIC ${CMAKE_CURRENT_LIST_DIR}/ProgramBridge.cpp)
target_link_libraries(vexal_script_app PUBLIC vexal_script vexal_shell vexal_web_ui vexal_view vexal_bbs vexal_core)

# Keeps a language pack in step with the menus and dialogs (see the tool's header).
add_executable(vexal_langpack_tool ${CMAKE_CURRENT_LIST_DIR}/LangPackTool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MenuTable.cpp)
target_link_libraries(vexal_langpack_tool PRIVATE vexal_settings vexal_shell vexal_book_shell)
target_compile_definitions(vexal_langpack_tool PRIVATE VEXAL_HAVE_SHELL)
