// The article editor of one session view: a local text window in which an article is composed
// and then handed to the BBS's own full-screen editor as if pasted. It pops up by itself when
// the host enters its editor and hides when the host leaves it; it publishes (Ctrl-X) or
// abandons the host-side article with the host editor's keys, loads and saves text files, and
// keeps a log of everything sent in "user/mypost.txt".
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <string>

class CVexalView;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class CEditDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 1066;
    static constexpr int kMaxFileSize = 65536;  // files of this size or more are refused

    explicit CEditDlg(CVexalView* view, QWidget* parent = nullptr);
    ~CEditDlg() override;

    void SendText();
    void Publish();
    void Abandon();
    void LoadFile();
    void SaveFile();
    void OpenPostLog();
    void AppendToPostLog(const std::string& gbkText);
    // Read the edit control into m_text, or load it from m_text.
    void ReadControls();
    void LoadControls();
    // Close (Escape, the close box, "关闭"): hidden, the text kept, the view takes the keys.
    void reject() override;

    std::string m_text;  // GBK
    bool m_autoSave = true;

    QPlainTextEdit* Edit() const { return m_edit; }
    QCheckBox* AutoSaveBox() const { return m_autoSaveBox; }

    // Questions and file choices; tests answer them. Unset: real message boxes and file
    // dialogs.
    std::function<bool(const QString& question)> m_ask;
    std::function<QString(bool save)> m_chooseFile;
    std::function<void(const QString& text)> m_tell;

    static std::string PostLogPath();
    // What the user is told when the record is opened before anything was posted.
    static constexpr int kNoPostLogText = 61246;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Ask(const QString& question);
    void CloseEditor();
    void SendKey(char byte);
    void CentreOverOwner();
    void FitBottomRow();
    void PlaceControls();

    QPointer<CVexalView> m_view;
    QPlainTextEdit* m_edit = nullptr;
    QCheckBox* m_autoSaveBox = nullptr;
    QPushButton* m_buttons[8] = {};  // right to left
    int m_buttonWidths[8] = {};
    int m_rowHeight = 0;
    int m_textBoxBottom = 0;  // the text box ends this far above the bottom edge
};

// Creates the view's editor (the view calls this through its hook when it first needs it).
QWidget* CreateEditDlg(CVexalView* view);
