# The address book, quick connect and language packs. The file layer and the pack rules need no
# window (vexal_book, tested without a display); the dialogs and the menu/dialog translation
# are vexal_settings_ui. vexal_settings is both.
add_library(vexal_book STATIC
  ${CMAKE_CURRENT_LIST_DIR}/AddressBook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuickConnect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LangPack.cpp)
target_link_libraries(vexal_book PUBLIC vexal_core Qt6::Core)

add_library(vexal_settings_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LangPackUi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AddressBookDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuickConnectDlg.cpp)
target_link_libraries(vexal_settings_ui PUBLIC vexal_book vexal_profile Qt6::Widgets)

add_library(vexal_settings INTERFACE)
target_link_libraries(vexal_settings INTERFACE vexal_book vexal_settings_ui)

# Writes the shipped examples (res/Address.bok.example, res/addrinfo.ini.example).
add_executable(vexal_make_book_example ${CMAKE_CURRENT_LIST_DIR}/MakeBookExample.cpp)
target_link_libraries(vexal_make_book_example PRIVATE vexal_book)
