/*
 * Shows one message log in a list, newest first, with the selected message's full text below it.
 * Load must succeed before the window runs, which DoModal sees to: it reads the log, checks its
 * owner and calls Fill. Fill rebuilds the list for the current filter and records in m_rows which
 * log record each row stands for. ShowRow and Search go through that table to reach the text,
 * while the export takes the whole log.
 */
#include "bbs/message/HistoryDlg.h"

#include "bbs/message/BbsDialogs.h"
#include "platform/SafeFile.h"
#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "session/core/StringIds.h"
#include "settings/LangPackUi.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeWidget>

#include <cstdio>

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
constexpr int kCaption = 61402;
constexpr int kNoLogText = 61403;
constexpr int kForeignLogText = 61404;

}  // namespace

CHistoryDlg::CHistoryDlg(std::string chosenPath, std::string siteName, std::string sender,
                         std::string userDir, QWidget* parent)
    : QDialog(parent), m_chosenPath(std::move(chosenPath)), m_siteName(std::move(siteName)),
      m_sender(std::move(sender)), m_userDir(std::move(userDir)) {
    setWindowTitle(U("历史消息纪录:"));
    m_list = Named(new QTreeWidget(this), 1045);
    m_list->setHeaderLabels({U("时间"), U("内容")});
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 350);
    m_list->setRootIsDecorated(false);
    m_list->setIconSize(QSize(16, 16));
    // Selecting by mouse, keyboard or Search ends up here. A null item means that no row is
    // current and becomes -1, which ShowRow ignores.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        ShowRow(item ? m_list->indexOfTopLevelItem(item) : -1);
    });

    auto* received = Named(new QRadioButton(U("收到的消息(&I)"), this), 1041);
    auto* replies = Named(new QRadioButton(U("回答的消息(&R)"), this), 1047);
    auto* all = Named(new QRadioButton(U("全部显示(&L)"), this), 1048);
    all->setChecked(true);
    // The clicked signal comes only from the button the user presses; toggled would also fire for
    // the button being switched off and fill the list twice.
    connect(received, &QRadioButton::clicked, this, [this] { SetFilter(FilterReceived); });
    connect(replies, &QRadioButton::clicked, this, [this] { SetFilter(FilterReplies); });
    connect(all, &QRadioButton::clicked, this, [this] { SetFilter(FilterAll); });

    m_textView = Named(new QPlainTextEdit(this), 1039);
    m_textView->setReadOnly(true);
    m_search = Named(new QLineEdit(this), 1188);
    m_search->setMaxLength(99);
    auto* prev = Named(new QPushButton(U("上一条(&Q)"), this), 1051);
    auto* next = Named(new QPushButton(U("下一条(&A)"), this), 1049);
    auto* exportButton = Named(new QPushButton(U("导出文本文件(&O)"), this), 1025);
    auto* close = Named(new QPushButton(U("关闭(&C)"), this), 2);
    connect(prev, &QPushButton::clicked, this, [this] { Search(m_search->text(), true); });
    connect(next, &QPushButton::clicked, this, [this] { Search(m_search->text(), false); });
    connect(exportButton, &QPushButton::clicked, this, &CHistoryDlg::OnExport);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_list, 0, 0, 1, 4);
    auto* filters = new QHBoxLayout;
    filters->addWidget(received);
    filters->addWidget(replies);
    filters->addWidget(all);
    grid->addLayout(filters, 1, 0, 1, 4);
    grid->addWidget(m_textView, 2, 0, 1, 4);
    grid->addWidget(m_search, 3, 0);
    grid->addWidget(prev, 3, 1);
    grid->addWidget(next, 3, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(exportButton);
    bottom->addWidget(close);
    grid->addLayout(bottom, 4, 0, 1, 4);
    resize(520, 460);
    TranslateDialog(this, kDialogId);
}

// An empty path, which MessageLogPath gives when the name would be too long, is reported like a
// log that can't be read.
bool CHistoryDlg::Load() {
    const std::string path =
        m_chosenPath.empty() ? MessageLogPath(m_userDir, m_siteName, m_sender) : m_chosenPath;
    if (path.empty() || !ReadMessageLog(path, m_log)) {
        BbsMessageBox(this, LoadLangUtf8(kNoLogText), LoadLangUtf8(kCaption), BbsBoxIcon::Stop);
        return false;
    }
    if (!MessageLogOwnedBy(m_log, m_chosenPath, m_userDir)) {
        BbsMessageBox(this, LoadLangUtf8(kForeignLogText), LoadLangUtf8(kCaption),
                      BbsBoxIcon::Stop);
        // The foreign log has already been read into m_log, so it is emptied here to keep its
        // messages out of Content, the list and the export.
        m_log = {};
        return false;
    }
    Fill();
    return true;
}

int CHistoryDlg::DoModal() {
    if (!Load()) return QDialog::Rejected;
    return exec();
}

void CHistoryDlg::SetFilter(Filter filter) {
    m_filter = filter;
    Fill();
}

// Walks the records from last to first, as new ones are appended to the log. With records 0
// received, 1 reply and 2 received, FilterReceived gives m_rows {2, 0}: row 1 is record 0. List
// and m_rows must change together, or rows would show another message's text.
void CHistoryDlg::Fill() {
    m_list->clear();
    m_rows.clear();
    const QIcon receivedIcon = style()->standardIcon(QStyle::SP_ArrowLeft);
    const QIcon replyIcon = style()->standardIcon(QStyle::SP_ArrowRight);
    for (int i = int(m_log.records.size()) - 1; i >= 0; --i) {
        const CMessage& m = m_log.records[std::size_t(i)];
        const bool reply = m.m_direction == 1;
        if ((m_filter == FilterReceived && reply) || (m_filter == FilterReplies && !reply))
            continue;
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromStdString(MessageTimeText(m.m_time)));
        item->setText(1, GbkToQString(m.Text()));
        item->setIcon(0, reply ? replyIcon : receivedIcon);
        m_rows.push_back(i);
    }
    m_textView->clear();
}

// A row out of range leaves the text view as it is; Fill is what clears it.
void CHistoryDlg::ShowRow(int row) {
    if (row < 0 || row >= int(m_rows.size())) return;
    m_textView->setPlainText(
        GbkToQString(m_log.records[std::size_t(m_rows[std::size_t(row)])].Text()));
}

// Compares in GBK, the encoding of the log, and returns false without moving the selection when
// nothing matches or the needle is empty.
bool CHistoryDlg::Search(const QString& text, bool towardsNewer) {
    const std::string needle = QStringToGbk(text).substr(0, 99);
    if (needle.empty() || m_rows.empty()) return false;
    const int count = int(m_rows.size());
    const int selected =
        m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    // Row 0 is the newest message.
    int row = selected < 0 ? 0 : (towardsNewer ? selected - 1 : selected + 1);
    for (; row >= 0 && row < count; row += towardsNewer ? -1 : 1) {
        // FindNoCase gives 0 when the text does not contain the needle.
        if (FindNoCase(needle, m_log.records[std::size_t(m_rows[std::size_t(row)])].Text()) == 0)
            continue;
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
        ShowRow(row);
        return true;
    }
    return false;
}

// Writes all records in log order, oldest first, whatever filter the list has.
bool CHistoryDlg::ExportTo(const std::string& path) const {
    return WriteFileWhole(path, MessageLogExportText(m_log.records));
}

void CHistoryDlg::OnExport() {
    QString path = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                GbkToQString(LoadLangString(kTextFileFilter)));
    // An empty path means that the user cancelled the file dialog.
    if (path.isEmpty()) return;
    if (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) &&
        !path.contains(QLatin1Char('.')))
        path += QStringLiteral(".txt");
    ExportTo(path.toLocal8Bit().toStdString());
}
