# The text helpers, one file per concern: user texts, escape stripping, search, addresses, key
# combinations, interface strings, the scrambler and Base64. The emulator benchmark compiles them
# too, so the list is kept where both see it.
set(VEXAL_TEXT_HELPER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/UserText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StripAnsi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HostAddress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyCombination.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LangStrings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Scrambler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Base64.cpp
  CACHE INTERNAL "the text helpers' sources")

# The private folders and files of the program paths, on the C library and the platform's safe
# writer alone: the Python host module links it too, so it is built position-independent and
# keeps its names to itself there.
add_library(vexal_private_files STATIC ${CMAKE_CURRENT_LIST_DIR}/PrivateFiles.cpp)
set_target_properties(vexal_private_files PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden)
target_link_libraries(vexal_private_files PUBLIC vexal_safe_files)

# The session core's shared pieces: site record, login tables and their matcher, the text
# helpers, character sets, program paths, link opening and the option store, over the INI layer
# of the platform. QtCore only.
add_library(vexal_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SiteRecord.cpp
  ${VEXAL_TEXT_HELPER_SOURCES}
  ${CMAKE_CURRENT_LIST_DIR}/Charset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GarbleRepair.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProgramPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InstalledFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkOpen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DialogText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PasteText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UrlFind.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HotKey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyNames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginPromptTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginMatch.cpp)
target_link_libraries(vexal_core PUBLIC Qt6::Core vexal_private_files vexal_platform)
if(TARGET PkgConfig::OPENCC)
  pkg_get_variable(VEXAL_OPENCC_PREFIX opencc prefix)
  target_link_libraries(vexal_core PUBLIC PkgConfig::OPENCC)
  target_compile_definitions(vexal_core PRIVATE VEXAL_HAVE_OPENCC
    VEXAL_OPENCC_DATADIR="${VEXAL_OPENCC_PREFIX}/share/opencc")
endif()

set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/InstalledFiles.cpp PROPERTIES COMPILE_DEFINITIONS
  "VEXAL_INSTALL_DATADIR=\"${VEXAL_INSTALL_DATADIR}\";VEXAL_INSTALL_LIBDIR=\"${VEXAL_INSTALL_LIBDIR}\"")
