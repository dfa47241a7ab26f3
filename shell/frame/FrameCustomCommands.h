// The user's custom commands in the main frame: the "自定义" pop-up, the custom-button bar,
// their key bindings, and running them.
#pragma once

#include "shell/keys/CustomCommands.h"

#include <QString>

#include <string>

class CMainFrame;
class QMenu;
class QToolBar;

class CFrameCustomCommands {
public:
    explicit CFrameCustomCommands(CMainFrame& frame) : m_frame(frame) {}

    CustomCommandTable m_customCommands;
    int m_customEditToggle = 1;  // 1: the next edit command opens the file, 0: it reloads
    int m_customButtonCount = 0;
    // Reads the file (relative paths from the program folder) and rebuilds items, keys and
    // buttons; a missing or empty file changes nothing.
    void LoadCustomCommands(const std::string& path);
    int CreateCustomBar();
    void AddCustomButton(int id, const QString& text, int position);
    void BuildCustomMenu();
    // "ShowUserMenu" shows or hides the pop-up (at creation and whenever the options change).
    void ApplyShowUserMenu();
    // After a language switch: the pop-up's title and the edit command in the new language.
    void RelabelCustomMenu();
    void OnCustomEditOrReload();
    void OnCustomCommand(int id);
    bool CustomCommandEnabled(int id) const;
    QToolBar* CustomBar() const { return m_customBar; }
    QMenu* CustomMenu() const { return m_customMenu; }

private:
    // The edit command's label on the pop-up's first item and the bar's first button: what its
    // next use does.
    void ShowEditCommandLabel();

    CMainFrame& m_frame;
    QToolBar* m_customBar = nullptr;
    QMenu* m_customMenu = nullptr;
};
