# The embedded Python host, the script module "Vexal", the event hooks and our VBScript engine
# (vbs/). No widgets: the program is reached through CScriptBridge (script/ScriptBridge.h) and
# the engine's site (script/VbsEngine.h).
add_library(vexal_script STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PythonHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VexalModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptHooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptLiteral.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsBuiltins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsCommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsError.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsExpressionParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsInterpreter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsLexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsOperators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsParser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsStringFunctions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsTokenCursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vbs/VbsValue.cpp)
target_link_libraries(vexal_script PUBLIC vexal_platform vexal_core Qt6::Core PkgConfig::PYEMBED Threads::Threads)
