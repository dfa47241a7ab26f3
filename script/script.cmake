# The embedded Python host, the script module "Vexal", the event hooks and our VBScript engine
# (vbs/). No widgets: the program is reached through CScriptBridge (script/ScriptBridge.h) and
# the engine's site (script/VbsEngine.h).
#
# The interpreter and everything that touches it are a module of their own, opened when the host
# first starts (script/PythonModule.h); the program and the tests reach it through the loader.
add_library(vexal_python MODULE
  ${CMAKE_CURRENT_LIST_DIR}/PythonHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HookWatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PythonThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VexalModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptHooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PythonModuleEntry.cpp)
set_target_properties(vexal_python PROPERTIES CXX_VISIBILITY_PRESET hidden)
install(TARGETS vexal_python LIBRARY DESTINATION ${VEXAL_INSTALL_LIBDIR})
# Its own names stay its own: the program defines the loader's of the same names.
target_link_options(vexal_python PRIVATE -Wl,-Bsymbolic)
target_link_libraries(vexal_python PRIVATE vexal_private_files Qt6::Core PkgConfig::PYEMBED Threads::Threads)

add_library(vexal_script STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PythonHostLoader.cpp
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
target_link_libraries(vexal_script PUBLIC vexal_platform vexal_core Qt6::Core Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(vexal_script PRIVATE VEXAL_PYTHON_MODULE="$<TARGET_FILE:vexal_python>")
add_dependencies(vexal_script vexal_python)

# The runner's Python source becomes a header of the module, so the program needs no file for it
# at run time; an edit of the source configures again.
set(_runner_source ${CMAKE_CURRENT_LIST_DIR}/ScriptRunner.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_runner_source})
file(READ ${_runner_source} VEXAL_SCRIPT_RUNNER_SOURCE)
if(VEXAL_SCRIPT_RUNNER_SOURCE MATCHES "\\)PY\"")
  message(FATAL_ERROR "${_runner_source} holds )PY\", which would end the string it is built into")
endif()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/script/ScriptRunnerSource.h
  CONTENT [=[// Made by the build from script/ScriptRunner.py: edit that file, not this one.
#pragma once

namespace vexal_script {

inline constexpr char kScriptRunnerSource[] = R"PY(
@VEXAL_SCRIPT_RUNNER_SOURCE@)PY";

}  // namespace vexal_script
]=] @ONLY)
target_include_directories(vexal_python PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)
