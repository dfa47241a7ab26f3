# The embedded Python host, the script module "Vexal" and the event hooks. No widgets: the
# program is reached through CScriptBridge (script/ScriptBridge.h).
add_library(vexal_script STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PythonHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VexalModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptHooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptLiteral.cpp)
target_link_libraries(vexal_script PUBLIC vexal_platform vexal_core Qt6::Core PkgConfig::PYEMBED Threads::Threads)
