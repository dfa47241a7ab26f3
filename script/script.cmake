# The embedded Python host, the script module "Vexal" and the event hooks. No widgets: the
# program is reached through CScriptBridge (script/ScriptBridge.h).
add_library(vexal_script STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PythonHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VexalModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptHooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptLiteral.cpp)
target_link_libraries(vexal_script PUBLIC vexal_platform vexal_core Qt6::Core PkgConfig::PYEMBED Threads::Threads)

# The host wired into the running program (bridge over the main frame and its views). Built
# once the shell and the view are in the tree; the program calls InstallScriptHost().
if(TARGET vexal_shell AND TARGET vexal_view)
  add_library(vexal_script_app STATIC ${CMAKE_CURRENT_LIST_DIR}/ProgramBridge.cpp)
  target_link_libraries(vexal_script_app PUBLIC vexal_script vexal_shell vexal_web_ui vexal_view vexal_bbs vexal_core)
endif()
