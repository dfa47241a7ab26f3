// The BBS's attachment-upload page, reached from the terminal: the page opens in the user's
// browser and this small dialog waits beside it; "上传完毕(&O)" sends one line feed so the host
// leaves the page, "取消(&C)" sends nothing.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <string_view>

class CVexalView;

class CUploadAttDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 281;

    CUploadAttDlg(std::string address, QWidget* parent);
    const std::string& Address() const { return m_address; }

protected:
    // The page goes to the browser when the dialog first shows.
    void showEvent(QShowEvent* event) override;

private:
    std::string m_address;
    bool m_opened = false;
};

// The page address the host writes on the screen's second row: only a whole http or https
// address (blanks around it trimmed) is ever opened, never whatever else a screen holds.
std::optional<std::string> UploadPageAddress(std::string_view rowText);

// The view's hook: one dialog per view at a time, modal to the user without a nested loop.
void ShowUploadAttDlg(CVexalView* view, const std::string& rowText);
