// The small dialogs every part of the program shares: the about box, the tip of the day, the
// screen-lock dialog, the one-line input dialog and the program's file dialog. Themed drawing
// is left to the Qt style, which every widget already draws with.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

#include <cstdio>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// "关于 Vexal" (dialog 100).
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    int DoModal();

    QString m_versionText;  // "%d.%d.%d\t build: <time stamp>"
    QFont m_titleFont;
};

// "每日技巧" (dialog 103): one tip of "tips.txt" of the program folder at a time.
class CTipDlg : public QDialog {
    Q_OBJECT
public:
    // tipsPath: the tips file ("tips.txt" in the program folder).
    explicit CTipDlg(const std::string& tipsPath, QWidget* parent = nullptr);
    ~CTipDlg() override;
    int DoModal();

    // Reads the next tip into m_tip (wrapping at the end of the file).
    void NextTip();

    int m_startup = 1;  // [Tip] StartUp: show at start-up
    std::string m_tip;  // GBK, at most 999 bytes, with its line end
    std::FILE* m_file = nullptr;

    void accept() override;
    // The position is stored as the dialog ends, before the program's exit save that a
    // termination request makes right after closing it: that save takes it along.
    void done(int result) override;
    // The heading drawn above the tip, in the active language.
    QString HeadingText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowTip();
    // [Tip] FilePos := where the next tip starts, once; the file is closed.
    void StorePosition();
    QLabel* m_tipLabel = nullptr;
    QCheckBox* m_startupBox = nullptr;
    QPushButton* m_nextButton = nullptr;
    QWidget* m_heading = nullptr;
};

// "离开状态" (dialog 163): ends only when the right password is typed.
class CLockDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLockDlg(QWidget* parent = nullptr);
    int DoModal();

    std::string m_password;  // GBK bytes that unlock; set by the caller
    std::string m_input;     // GBK bytes typed

    void accept() override;
    void reject() override;  // Esc is ignored

protected:
    void closeEvent(QCloseEvent* event) override;  // so is the close button

private:
    QLineEdit* m_edit = nullptr;
};

// "输入一个字符串" (dialog 168).
class CGetStrDlg : public QDialog {
    Q_OBJECT
public:
    explicit CGetStrDlg(QWidget* parent = nullptr);
    int DoModal();

    std::string m_text;  // GBK; follows every change of the edit

private:
    QLineEdit* m_edit = nullptr;
};

// The string-table ids of the file dialogs' filters, and a filter in the form the dialog reads
// (so that a language pack translates it).
enum FileFilterText {
    kTerminalFileFilter = 61320,
    kAnyFileFilter = 61321,
    kScriptFileFilter = 61322,
    kMessageFileFilter = 61323,
    kAllFilesFilter = 61324
};
std::string FileFilter(FileFilterText id);

// The program's file dialog. The filter uses the "text|pattern|text|pattern||" form (UTF-8,
// as the program's own interface texts); paths are the file system's bytes.
class CFileDialogEx {
public:
    enum Flags : unsigned {
        OFN_HIDEREADONLY = 0x4,
        OFN_OVERWRITEPROMPT = 0x2,
        OFN_NOCHANGEDIR = 0x8,
    };
    CFileDialogEx(bool openFileDialog, const char* defaultExt, const char* fileName, unsigned flags,
                  const char* filter, QWidget* parent = nullptr);
    int DoModal();
    std::string GetPathName() const { return m_path; }
    std::string GetFileExt() const;

    // Converts a "text|pattern||" filter to Qt's name filters.
    static QStringList ConvertFilter(const char* filter);

    // For tests: when set, DoModal answers with this path (empty = cancel) without a window.
    static std::string* s_scriptedAnswer;

private:
    bool m_open;
    std::string m_defaultExt;
    std::string m_initialName;
    unsigned m_flags;
    QStringList m_filters;
    QWidget* m_parent;
    std::string m_path;
};

// "%d.%d.%d" of the program version.
QString ProgramVersionText();
