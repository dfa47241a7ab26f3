# The BBS dialogs: instant-message reply and history, the chat helper, the article editor, posting
# with the attachment upload, the upload page, board search and the board-key commands. Real
# widgets, tested offscreen.
if(TARGET vexal_view)
  add_library(vexal_bbs_dialogs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/BbsDialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageDlg.h
    ${CMAKE_CURRENT_LIST_DIR}/MessageDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HistoryDlg.h
    ${CMAKE_CURRENT_LIST_DIR}/HistoryDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChatDlg.h
    ${CMAKE_CURRENT_LIST_DIR}/ChatDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditDlg.h
    ${CMAKE_CURRENT_LIST_DIR}/EditDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Posting.h
    ${CMAKE_CURRENT_LIST_DIR}/Posting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PostDlg.h
    ${CMAKE_CURRENT_LIST_DIR}/PostDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UploadAttDlg.h
    ${CMAKE_CURRENT_LIST_DIR}/UploadAttDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SearchDlg.h
    ${CMAKE_CURRENT_LIST_DIR}/SearchDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BoardCommands.h
    ${CMAKE_CURRENT_LIST_DIR}/BoardCommands.cpp)
  target_link_libraries(vexal_bbs_dialogs PUBLIC vexal_view vexal_bbs vexal_settings_ui vexal_web Qt6::Widgets)
endif()
