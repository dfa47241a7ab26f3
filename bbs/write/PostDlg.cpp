/*
 * Asks for a new post's title and options and, on a site that takes attachments, runs file uploads
 * on a worker beside the form. OnUpload checks the fields and starts the worker with a copied job;
 * its reports come back as queued calls on the dialog's thread, where they fill the status list,
 * the link text and the button states. Both ways out, accept and reject, go through EndUploads
 * first, so the links are complete before the dialog closes. PostArticle shows the dialog, hands
 * the links to the article editor and then sends the post in the manner of the site kind.
 */
#include "bbs/write/PostDlg.h"

#include "bbs/write/EditDlg.h"
#include "bbs/write/NewPostTyper.h"
#include "session/page/ViewStatus.h"
#include "session/core/Charset.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"
#include "web/IpLocationDb.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

bool g_postPanelClosed = false;

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The tray tip is cut to this many characters in ShowInTray.
constexpr int kTrayTipChars = 63;

// The texts the dialog sets as it goes and its messages, from the string table.
constexpr int kPictureFilter = 61410, kKeepDaysText = 61411, kNoUserText = 61412,
              kNoPasswordText = 61413;
constexpr int kNoFileText = 61414, kTitleTooLongText = 61415, kOpenPanelText = 61416,
              kClosePanelText = 61417;
constexpr int kUploadText = 61418, kStopText = 61419, kReadyText = 61420;

// A row label of the form, with the control id a language pack knows it by.
QLabel* Label(const char* utf8, int id, QWidget* parent) {
    return WithControlId(new QLabel(U(utf8), parent), id);
}

// A fragment names a site when the host name holds it; an empty fragment names none.
bool SiteNames(const std::string& site, const std::string& fragment) {
    return !fragment.empty() && site.find(fragment) != std::string::npos;
}

// Tells an upload's running percentage from other reports, so that OnUploadProgress can overwrite
// it in place.
bool IsProgressLine(const QString& line) { return line.contains(U("上传进度")); }

}  // namespace

CPostDlg::CPostDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(U("文章标题"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    outer->addLayout(form);
    m_title = new QLineEdit(this);
    SetControlId(m_title, 1014);
    m_quoteMode = new QComboBox(this);
    SetControlId(m_quoteMode, 1233);
    for (const char* mode :
         {"S-部分正文", "Y-全部正文(加冒号)", "R-全部正文(无冒号)", "A-正文+签名档", "N-不引用"})
        m_quoteMode->addItem(U(mode));
    m_signature = new QComboBox(this);
    SetControlId(m_signature, 1232);
    // The order matters: Options passes the index on as the signature number, so index 0 is the
    // random choice and 1 to 5 are the signatures themselves.
    for (const char* sig : {"随机", " 1", " 2", " 3", " 4", " 5"}) m_signature->addItem(U(sig));
    m_canReply = new QCheckBox(U("可以回复"), this);
    SetControlId(m_canReply, 1201);
    m_canReply->setChecked(true);
    m_attachFlag = new QCheckBox(U("附件"), this);
    SetControlId(m_attachFlag, 1302);
    // Hidden until SetUploadFields finds a site that offers it.
    m_attachFlag->hide();
    form->addRow(Label("标 题：", 61001, this), m_title);
    form->addRow(Label("引言：", 61002, this), m_quoteMode);
    form->addRow(Label("签名档：", 61003, this), m_signature);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_canReply);
    checks->addWidget(m_attachFlag);
    checks->addStretch();
    form->addRow(QString(), checks);

    auto* buttons = new QHBoxLayout;
    m_panelButton = new QPushButton(U("上传附件 >>"), this);
    SetControlId(m_panelButton, 1147);
    m_panelButton->hide();
    m_okButton = new QPushButton(U("确定"), this);
    SetControlId(m_okButton, 1);
    m_okButton->setDefault(true);
    auto* cancel = new QPushButton(U("取消"), this);
    SetControlId(cancel, 2);
    buttons->addWidget(m_panelButton);
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(m_okButton, &QPushButton::clicked, this, &CPostDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CPostDlg::reject);
    connect(m_panelButton, &QPushButton::clicked, this, &CPostDlg::ToggleUploadPanel);

    m_panel = new QWidget(this);
    auto* grid = new QGridLayout(m_panel);
    grid->setContentsMargins(0, 0, 0, 0);
    m_statusList = new QListWidget(m_panel);
    SetControlId(m_statusList, 1266);
    m_statusList->addItem(LoadLangQString(kReadyText));
    // Puts a label in the given cell and its field in the next, so two pairs fill columns 0 to 3
    // and column 4 is left for the note on the days.
    const auto edit = [&](int id, const char* label, int labelId, int row, int column) {
        auto* line = new QLineEdit(m_panel);
        SetControlId(line, id);
        grid->addWidget(Label(label, labelId, m_panel), row, column);
        grid->addWidget(line, row, column + 1);
        return line;
    };
    grid->addWidget(m_statusList, 0, 0, 1, 5);
    m_board = edit(1254, "版面：", 61004, 1, 0);
    m_site = edit(1263, "站点：", 61005, 1, 2);
    m_localFile = edit(1258, "本地文件：", 61006, 2, 0);
    auto* browse = new QPushButton(U("浏览"), m_panel);
    SetControlId(browse, 1027);
    grid->addWidget(browse, 2, 2);
    m_user = edit(1255, "用户名：", 61007, 3, 0);
    m_password = edit(1256, "密码：", 61008, 3, 2);
    m_password->setEchoMode(QLineEdit::Password);
    m_fileDesc = edit(1261, "文件描述：", 61009, 4, 0);
    m_keepDays = edit(1260, "保留时间：", 61010, 4, 2);
    // A valid start value is needed even where the panel is never shown, because accept checks the
    // days on each site.
    m_keepDays->setText("30");
    grid->addWidget(Label("(1-999天)", 61011, m_panel), 4, 4);
    m_continuous = new QCheckBox(U("连续上传"), m_panel);
    SetControlId(m_continuous, 1157);
    grid->addWidget(m_continuous, 5, 0, 1, 2);
    m_uploadButton = new QPushButton(U("上传(&U)"), m_panel);
    SetControlId(m_uploadButton, 1264);
    grid->addWidget(m_uploadButton, 5, 3, 1, 2);
    outer->addWidget(m_panel);
    m_panel->hide();
    connect(browse, &QPushButton::clicked, this, &CPostDlg::Browse);
    connect(m_uploadButton, &QPushButton::clicked, this, &CPostDlg::OnUpload);
    connect(m_continuous, &QCheckBox::toggled, this, &CPostDlg::OnContinuousToggled);

    // Runs after the controls are built and have their ids, by which a language pack finds them.
    TranslateDialog(this, kDialogId);
    m_title->setFocus();
}

CPostDlg::~CPostDlg() {
    // Nothing of a run may reach this dialog once it is gone.
    m_worker.Finish(0);
    // The tray icon is made without a parent, so no Qt parent deletes it; it is null when none was
    // shown.
    delete m_tray;
}

void CPostDlg::SetUploadFields(const PostUploadFields& fields, bool panelClosed) {
    // Two separate answers come from the host name: whether uploads are offered at all, and
    // whether the attachment box is. Either can hold without the other.
    m_uploadSite = SiteNames(fields.site, g_webSettings.uploadSites[0]) ||
                   SiteNames(fields.site, g_webSettings.uploadSites[1]);
    m_kbsSite = SiteNames(fields.site, g_webSettings.uploadKbsSite);
    m_site->setText(GbkToQString(fields.site));
    m_board->setText(GbkToQString(fields.board));
    m_user->setText(GbkToQString(fields.user));
    m_password->setText(GbkToQString(fields.password));
    // Set before ShowPanelState, which reads this and the two site flags.
    m_panelClosed = panelClosed;
    ShowPanelState();
}

void CPostDlg::ShowPanelState() {
    m_attachFlag->setVisible(m_kbsSite);
    m_panelButton->setVisible(m_uploadSite);
    m_panel->setVisible(m_uploadSite && !m_panelClosed);
    m_panelButton->setText(LoadLangQString(m_panelClosed ? kOpenPanelText : kClosePanelText));
    // The dialog keeps its width and grows or shrinks by the panel.
    const int width = this->width();
    // The width is read before this call, which may shrink the dialog. At 600 wide with a fitted
    // width of 420, the resize below goes back to 600 and takes only the height from the layout.
    adjustSize();
    resize(std::max(width, this->width()), sizeHint().height());
}

void CPostDlg::ToggleUploadPanel() {
    // Off an upload site the state stays as it was, so a stray call does not change what the next
    // dialog starts with.
    if (m_uploadSite) m_panelClosed = !m_panelClosed;
    ShowPanelState();
}

void CPostDlg::Browse() {
    const QString path = m_chooseFile
                             ? m_chooseFile()
                             : QFileDialog::getOpenFileName(this, QString(), m_localFile->text(),
                                                            LoadLangQString(kPictureFilter));
    // A cancelled choice gives an empty path and leaves the earlier file in place.
    if (!path.isEmpty()) m_localFile->setText(path);
}

void CPostDlg::Tell(const QString& text) {
    if (m_tell)
        m_tell(text);
    else
        QMessageBox::information(this, windowTitle(), text);
}

// Accepts whole numbers from 1 to 999 with spaces around them, so " 30 " passes while "0", "1000"
// and "abc" bring the message and put the focus on the field.
bool CPostDlg::ReadKeepDays() {
    bool number = false;
    const int days = m_keepDays->text().trimmed().toInt(&number);
    if (number && days >= 1 && days <= 999) return true;
    Tell(LoadLangQString(kKeepDaysText));
    m_keepDays->setFocus();
    return false;
}

PostOptions CPostDlg::Options() const {
    PostOptions options;
    options.title = QStringToGbk(m_title->text());
    options.signature = m_signature->currentIndex();
    options.canReply = m_canReply->isChecked();
    // The box counts only where it is offered, whatever its check mark says.
    options.attachment = m_kbsSite && m_attachFlag->isChecked();
    return options;
}

UploadJob CPostDlg::MakeJob() const {
    // The worker gets copies: the user may go on typing while it runs.
    UploadJob job;
    // Slashes at the end are taken off next, however many there are, so the base has the same form
    // whether or not the setting ends in one.
    job.webBase = g_webSettings.uploadServer;
    while (!job.webBase.empty() && job.webBase.back() == '/') job.webBase.pop_back();
    job.user = QStringToGbk(m_user->text());
    job.password = QStringToGbk(m_password->text());
    job.board = QStringToGbk(m_board->text());
    const QString local = m_localFile->text();
    // One path in three forms: in the file system's encoding for opening the file, in GBK for
    // showing it, and as a bare GBK file name for the form.
    job.localPath = QFile::encodeName(local).toStdString();
    job.shownPath = QStringToGbk(local);
    job.formName = QStringToGbk(QFileInfo(local).fileName());
    job.description =
        m_fileDesc->text().isEmpty() ? "description" : QStringToGbk(m_fileDesc->text());
    job.keepDays = m_keepDays->text().trimmed().toInt();
    job.continuous = m_continuous->isChecked();
    job.linksFile = g_programDir + "temp.txt";
    return job;
}

UploadSink CPostDlg::MakeSink() {
    // Called on the worker: every report is queued to this dialog's thread.
    UploadSink sink;
    // The line is copied into the queued call, because the worker's own string may be gone by the
    // time the call runs.
    sink.status = [this](const std::string& line) {
        QMetaObject::invokeMethod(
            this, [this, line] { OnUploadProgress(line); }, Qt::QueuedConnection);
    };
    // Links are added on the dialog's thread alone, so m_links needs no lock.
    sink.link = [this](const std::string& address) {
        QMetaObject::invokeMethod(
            this, [this, address] { m_links += address + "\n"; }, Qt::QueuedConnection);
    };
    sink.uploading = [this] {
        QMetaObject::invokeMethod(
            this, [this] { OnUploadStoppable(); }, Qt::QueuedConnection);
    };
    sink.finished = [this] {
        QMetaObject::invokeMethod(
            this, [this] { OnUploadFinished(); }, Qt::QueuedConnection);
    };
    return sink;
}

void CPostDlg::OnUpload() {
    // One button both starts and stops: a press during a run stops it.
    if (m_worker.Running()) {
        StopWorker();
        return;
    }
    // The checks run before anything is cleared, so a refused start leaves the earlier status
    // lines standing.
    if (!ReadKeepDays()) return;
    if (m_user->text().isEmpty()) return Tell(LoadLangQString(kNoUserText));
    if (m_password->text().isEmpty()) return Tell(LoadLangQString(kNoPasswordText));
    if (m_localFile->text().isEmpty()) return Tell(LoadLangQString(kNoFileText));
    if (m_fileDesc->text().isEmpty()) m_fileDesc->setText("description");
    m_statusList->clear();
    m_statusList->addItem(LoadLangQString(kReadyText));
    // Stays off until the worker reports that it is uploading or has finished, which keeps a
    // second press from falling into the time between.
    m_uploadButton->setEnabled(false);
    m_worker.Start(MakeJob(), MakeSink());
}

void CPostDlg::StopWorker() {
    // Blocks the dialog for up to two seconds while the worker winds up.
    m_worker.Finish(kStopWaitMs);
    // What the run queued before it ended is applied now, so nothing is lost when the dialog
    // closes right after.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Called directly so the buttons are reset even if the worker's own finished report did not
    // arrive; running it twice does no harm.
    OnUploadFinished();
}

void CPostDlg::OnUploadStoppable() {
    m_uploadButton->setText(LoadLangQString(kStopText));
    m_uploadButton->setEnabled(true);
    // OK stays off while a file is going up; Cancel stays on and stops the run through EndUploads.
    m_okButton->setEnabled(false);
}

void CPostDlg::OnUploadFinished() {
    m_uploadButton->setText(LoadLangQString(kUploadText));
    m_uploadButton->setEnabled(true);
    m_okButton->setEnabled(true);
}

void CPostDlg::OnUploadProgress(const std::string& gbkLine) {
    const QString line = GbkToQString(gbkLine);
    const int last = m_statusList->count() - 1;
    // Progress lines in a row share one list row: three of them leave only the newest text. Any
    // other line in between makes the next progress line start a new row.
    if (IsProgressLine(line) && last >= 0 && IsProgressLine(m_statusList->item(last)->text()))
        m_statusList->item(last)->setText(line);
    else
        m_statusList->addItem(line);
    m_statusList->setCurrentRow(m_statusList->count() - 1);
    // While the dialog is hidden the report goes to the tray tip as well.
    if (!isVisible()) ShowInTray(line);
}

// Makes the icon at the first report and only changes its tip after that. A desktop without a tray
// shows nothing, and the status list still has the line.
void CPostDlg::ShowInTray(const QString& line) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(QApplication::windowIcon());
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason != QSystemTrayIcon::Trigger) return;
                    show();
                    // The icon is in the middle of its own signal here, so it is deleted later.
                    // The pointer is cleared at once so that the next hidden report makes a new
                    // icon.
                    m_tray->deleteLater();
                    m_tray = nullptr;
                });
        m_tray->show();
    }
    m_tray->setToolTip(line.left(kTrayTipChars));
}

// Unticking ends the series: a run in progress is asked to stop without waiting, and an idle
// worker that kept its login gets a last run to log out.
void CPostDlg::OnContinuousToggled(bool on) {
    if (on) return;
    if (m_worker.Running())
        m_worker.RequestStop();
    else if (m_worker.LoggedIn())
        m_worker.Start(MakeJob(), MakeSink(), true);
}

void CPostDlg::EndUploads() {
    // The logout is itself a worker run, so it is started first, and the next line then waits for
    // it as for any other run.
    if (!m_worker.Running() && m_worker.LoggedIn()) m_worker.Start(MakeJob(), MakeSink(), true);
    if (m_worker.Running()) StopWorker();
}

void CPostDlg::accept() {
    // Uploads end before the checks, so they are over even when a long title keeps the dialog
    // open.
    EndUploads();
    // The host's title line holds 45 bytes; a longer title stays here to be shortened.
    if (QStringToGbk(m_title->text()).size() > static_cast<std::size_t>(kMaxTitleBytes)) {
        Tell(LoadLangQString(kTitleTooLongText).arg(kMaxTitleBytes));
        m_title->setFocus();
        return;
    }
    if (!ReadKeepDays()) return;
    QDialog::accept();
}

void CPostDlg::reject() {
    // Cancelling drops the post but not the links, which PostArticle still reads after the dialog
    // has closed.
    EndUploads();
    QDialog::reject();
}

void CPostDlg::closeEvent(QCloseEvent* event) {
    // On the upload site only the buttons end the dialog, so an upload is never left behind.
    if (m_uploadSite)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void AppendAttachmentLinks(CVexalView& view, const std::string& links) {
    if (links.empty()) return;
    auto* editor = qobject_cast<CEditDlg*>(view.MakeEditDlg());
    // An editor of another type gives null, and the links are then not added.
    if (!editor) return;
    // The text is appended between reading the controls and loading them again, so that what the
    // user has typed is kept and the links show up.
    editor->ReadControls();
    editor->m_text += Utf8ToGbk("\n\n附件链接：\n") + links;
    editor->LoadControls();
}

void PostArticle(CVexalView& view, QWidget* parent) {
    // Decides by the page: the article list opens the dialog, a shown article editor publishes,
    // and anything else gets the keys PostStepKeys knows for it.
    const int state = view.PageState(), subState = view.Session().m_status.SubState();
    const int siteType = view.Session().m_site.m_siteType;
    if (state == PageList && subState == SubBoardArticles) {
        CPostDlg dialog(parent);
        PostUploadFields fields;
        fields.site = std::string(view.Session().m_site.Host());
        fields.board = view.Session().m_status.GetBoardName();
        fields.user = std::string(view.Session().m_site.User());
        fields.password = std::string(view.Session().m_site.Password());
        dialog.SetUploadFields(fields, g_postPanelClosed);
        const bool ok = dialog.exec() == QDialog::Accepted;
        // Only a confirmed dialog changes the remembered panel state.
        if (ok) g_postPanelClosed = dialog.PanelClosed();
        // Done before the test for a cancelled dialog, because files already on the server should
        // keep their addresses either way.
        AppendAttachmentLinks(view, dialog.Links());
        const PostOptions options = dialog.Options();
        if (!ok || options.title.empty()) return;
        // NewPostKeys gives nothing for a Maple site, so its questions are answered one at a time
        // by the typer.
        if (siteType == SiteMaple)
            CNewPostTyper::Start(view, options);
        else
            SendReplyKeys(view, NewPostKeys(siteType, options));
        return;
    }
    if (state == PageEditor && view.Session().m_editDlgShown) {
        if (auto* editor = qobject_cast<CEditDlg*>(view.EditDlg())) {
            editor->Publish();
            return;
        }
    }
    // Also reached in the host's editor when no article editor is shown; the keys then finish the
    // article there.
    SendReplyKeys(view, PostStepKeys(state, subState, siteType));
}
