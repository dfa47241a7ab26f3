/*
 * Lets the user set up a batch, keep it in a file and run it into the connected session from a
 * timer. The fields and the variable list mirror m_record: SyncRecord moves the four plain fields,
 * while the list is rebuilt after a change to the record's variables. Start reads the fields,
 * creates a BatchRun that refers to m_record and starts the timer. OnTimer then lets the run send
 * at most one byte per timeout and copies its place back into the record. Closing goes through
 * reject, which stops the timer before it destroys the run.
 */
#include "bbs/write/BatDlg.h"

#include "bbs/download/DownloadDialogs.h"
#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>
#include <limits>

namespace {

// The dialog's caption and its messages, from the string table.
constexpr int kCaption = 61421, kRangeText = 61422, kNumberText = 61423, kCannotWriteText = 61424;
constexpr int kFileReasonText = 61468;
// The record files' filter, from the string table so that a language pack translates it.
constexpr int kFilterText = 61329;

QLineEdit* NumberEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    SetControlId(edit, id);
    edit->setMaximumWidth(80);
    return edit;
}

QPushButton* Button(const QString& text, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    SetControlId(button, id);
    return button;
}

// A static text with an id of its own, so that a language pack reaches it.
QLabel* Label(const QString& text, int id, QWidget* parent) {
    return WithControlId(new QLabel(text, parent), id);
}

QString ExpressionText(const BatchVariable& v) {
    return QStringLiteral("= nCount * %1 + %2").arg(v.k).arg(v.b);
}

}  // namespace

CBatDlg::CBatDlg(CVexalView* view, QWidget* parent) : QDialog(parent), m_view(view) {
    setWindowTitle(LoadLangQString(kCaption));
    setModal(true);
    // Without a view the dialog can still edit, load and store setups, but the first timeout after
    // Start finds no view and closes it.
    if (view) {
        m_session = std::make_unique<CViewDownloadSession>(view);
        // m_autoRun gets a plain pointer while m_session keeps the ownership, so m_session must
        // not be replaced or reset while a tick can still ask m_autoRun for its session.
        m_autoRun.SetView(m_session.get());
        // The view's parts are gone by the time it says so: forget it before anything looks.
        connect(view, &QObject::destroyed, this, [this] {
            m_view = nullptr;
            reject();
        });
    }

    auto* timed = new QGroupBox(QStringLiteral("定时模式"), this);
    SetControlId(timed, 61001);
    auto* timedRow = new QHBoxLayout(timed);
    m_period = NumberEdit(this, 1094);
    m_template = new QLineEdit(this);
    SetControlId(m_template, 1108);
    // The field counts characters, the record's limit counts bytes: 98 Chinese characters pass
    // here but make 196 bytes in GBK. SetTemplate does the final cut, in that case to 49
    // characters.
    m_template->setMaxLength(int(BatchRecord::kMaxTemplateBytes));
    timedRow->addWidget(Label(QStringLiteral("每隔"), 61002, this));
    timedRow->addWidget(m_period);
    timedRow->addWidget(Label(QStringLiteral("ms 发送字符串："), 61003, this));
    timedRow->addWidget(m_template, 1);

    auto* counted = new QGroupBox(QStringLiteral("执行次数(nCount)计数"), this);
    SetControlId(counted, 61004);
    auto* countedRow = new QHBoxLayout(counted);
    m_start = NumberEdit(this, 1080);
    m_end = NumberEdit(this, 1081);
    countedRow->addWidget(Label(QStringLiteral("初始值："), 61005, this));
    countedRow->addWidget(m_start);
    countedRow->addWidget(Label(QStringLiteral("结束值："), 61006, this));
    countedRow->addWidget(m_end);
    countedRow->addStretch(1);

    auto* custom = new QGroupBox(QStringLiteral("自定义变量"), this);
    SetControlId(custom, 61007);
    auto* customGrid = new QGridLayout(custom);
    m_letters = new QComboBox(this);
    SetControlId(m_letters, 1079);
    // An entry's place in the box equals its place in kLetters. SetVariable and SelectVariable
    // convert between index and letter on that ground, so the box must not be sorted or given
    // other entries.
    for (const char* letter = kLetters; *letter; ++letter)
        m_letters->addItem(QString(QLatin1Char(*letter)));
    m_k = NumberEdit(this, 1082);
    m_b = NumberEdit(this, 1010);
    auto* expression = new QHBoxLayout;
    expression->addWidget(m_letters);
    expression->addWidget(new QLabel(QStringLiteral("= nCount * "), this));
    expression->addWidget(m_k);
    expression->addWidget(new QLabel(QStringLiteral("+"), this));
    expression->addWidget(m_b);
    expression->addStretch(1);
    customGrid->addLayout(expression, 0, 0, 1, 2);
    auto* add = Button(QStringLiteral("增加(&A)"), 1104, this);
    auto* remove = Button(QStringLiteral("删除(&D)"), 1105, this);
    auto* update = Button(QStringLiteral("更新(&U)"), 1106, this);
    auto* variableButtons = new QVBoxLayout;
    variableButtons->addWidget(add);
    variableButtons->addWidget(remove);
    variableButtons->addWidget(update);
    variableButtons->addStretch(1);
    m_variables = new QTreeWidget(this);
    SetControlId(m_variables, 1077);
    m_variables->setRootIsDecorated(false);
    m_variables->setHeaderLabels({QStringLiteral("变量名"), QStringLiteral("变量表达式")});
    m_variables->header()->resizeSection(0, 50);
    m_variables->header()->resizeSection(1, 130);
    customGrid->addWidget(m_variables, 1, 0);
    customGrid->addLayout(variableButtons, 1, 1);

    m_progress = new QProgressBar(this);
    SetControlId(m_progress, 1087);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);

    m_loadButton = Button(QStringLiteral("读入(&L)..."), 1072, this);
    m_saveButton = Button(QStringLiteral("存储(&S)..."), 1073, this);
    m_startButton = Button(QStringLiteral("开始(&O)"), 1, this);
    // Enter in one of the edit fields presses this button, so it starts the batch.
    m_startButton->setDefault(true);
    auto* cancel = Button(QStringLiteral("取消(&C)"), 2, this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_loadButton);
    buttons->addWidget(m_saveButton);
    buttons->addStretch(1);
    buttons->addWidget(m_startButton);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(timed);
    layout->addWidget(counted);
    layout->addWidget(custom);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    // Adding and updating share one handler, because BatchRecord::SetVariable itself overwrites a
    // letter that exists and appends one that does not.
    connect(add, &QPushButton::clicked, this, [this] { SetVariable(); });
    connect(update, &QPushButton::clicked, this, [this] { SetVariable(); });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteVariable(); });
    connect(m_variables, &QTreeWidget::itemClicked, this, [this] { SelectVariable(); });
    connect(m_loadButton, &QPushButton::clicked, this, [this] { LoadRecord(); });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { SaveRecord(); });
    connect(m_startButton, &QPushButton::clicked, this, [this] { Start(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(); });

    m_letters->setCurrentIndex(0);
    m_k->setText(QStringLiteral("0"));
    m_b->setText(QStringLiteral("0"));
    // Translation waits until the controls exist and have their ids, since a language pack finds
    // them by id.
    TranslateDialog(this, kDialogId);
    // A fresh record has no variables, so the list can stay empty; the fields show start 1, end
    // 10, period 100 and no template.
    SyncRecord(false);
}

CBatDlg::~CBatDlg() = default;

// The text is parsed in 64 bits and range-checked before it is narrowed: 4294967297 would become 1
// in 32 bits, but here it is refused. Empty text fails the parse as well. On failure out keeps its
// value, and the field gets the focus with its text selected for retyping.
bool CBatDlg::ReadNumber(QLineEdit* edit, std::int32_t& out, std::int32_t min, std::int32_t max) {
    bool ok = false;
    const qlonglong value = edit->text().trimmed().toLongLong(&ok);
    if (ok && value >= min && value <= max) {
        out = std::int32_t(value);
        return true;
    }
    const bool ranged = min != std::numeric_limits<std::int32_t>::min();
    DownloadQuestions::Error(this, LoadLangQString(kCaption),
                             ranged ? LoadLangQString(kRangeText).arg(min).arg(max)
                                    : LoadLangQString(kNumberText));
    edit->setFocus();
    edit->selectAll();
    return false;
}

bool CBatDlg::SyncRecord(bool fromControls) {
    // What the dialog takes, a saved setup loads back unchanged.
    constexpr std::int32_t kMin = -BatchRecord::kCountLimit;
    constexpr std::int32_t kMax = BatchRecord::kCountLimit;
    if (!fromControls) {
        m_end->setText(QString::number(m_record.end));
        m_period->setText(QString::number(m_record.period));
        m_start->setText(QString::number(m_record.start));
        m_template->setText(GbkToQString(m_record.templ));
        return true;
    }
    // Nothing of the record changes unless every control reads well.
    std::int32_t end = 0, period = 0, start = 0;
    // The checks stop at the first bad field, so the user gets one message at a time, with the
    // focus in the field it is about.
    if (!ReadNumber(m_end, end, kMin, kMax) ||
        !ReadNumber(m_period, period, BatchRecord::kMinPeriod, BatchRecord::kMaxPeriod) ||
        !ReadNumber(m_start, start, kMin, kMax))
        return false;
    m_record.end = end;
    m_record.period = period;
    m_record.start = start;
    m_record.SetTemplate(QStringToGbk(m_template->text()));
    return true;
}

void CBatDlg::SetVariable() {
    constexpr std::int32_t kMin = -BatchRecord::kCoefficientLimit;
    constexpr std::int32_t kMax = BatchRecord::kCoefficientLimit;
    std::int32_t k = 0, b = 0;
    if (!ReadNumber(m_k, k, kMin, kMax) || !ReadNumber(m_b, b, kMin, kMax)) return;
    const int index = m_letters->currentIndex();
    if (index < 0 || index >= int(std::strlen(kLetters))) return;
    m_record.SetVariable(kLetters[index], k, b);
    RefreshVariables();
}

void CBatDlg::DeleteVariable() {
    const QTreeWidgetItem* row = m_variables->currentItem();
    if (!row) return;
    // Each row carries its variable's index in the record. A deletion moves the later variables
    // down by one, so the rows must be rebuilt before another one is used.
    m_record.DeleteVariable(row->data(0, Qt::UserRole).toInt());
    RefreshVariables();
}

void CBatDlg::SelectVariable() {
    const QTreeWidgetItem* row = m_variables->currentItem();
    if (!row) return;
    const int index = row->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= m_record.variableCount) return;
    const BatchVariable& v = m_record.variables[index];
    if (const char* at = std::strchr(kLetters, v.letter))
        m_letters->setCurrentIndex(int(at - kLetters));
    m_k->setText(QString::number(v.k));
    m_b->setText(QString::number(v.b));
}

void CBatDlg::RefreshVariables() {
    m_variables->clear();
    for (int i = 0; i < m_record.variableCount; ++i) {
        const BatchVariable& v = m_record.variables[i];
        auto* row = new QTreeWidgetItem(
            m_variables, {QStringLiteral("%") + QLatin1Char(v.letter), ExpressionText(v)});
        row->setData(0, Qt::UserRole, i);
    }
}

void CBatDlg::SaveRecord() {
    const std::string path =
        DownloadFileDialogs::Ask(this, true, GbkToQString(LoadLangString(kFilterText)),
                                 QStringLiteral("*.vbat"), QStringLiteral("vbat"));
    // The path is asked for first, so cancelling the file dialog brings no complaint about a
    // number. A bad number in turn ends the save before anything is written.
    if (path.empty() || !SyncRecord(true)) return;
    // Losing a setup without a word would be worse than the message.
    if (!SaveBatchRecord(path, m_record))
        DownloadQuestions::Error(
            this, LoadLangQString(kCaption),
            LoadLangQString(kCannotWriteText).arg(DownloadFileDialogs::Shown(path)));
}

void CBatDlg::LoadRecord() {
    const std::string path =
        DownloadFileDialogs::Ask(this, false, GbkToQString(LoadLangString(kFilterText)),
                                 QStringLiteral("*.vbat"), QStringLiteral("vbat"));
    if (path.empty()) return;
    std::string error;
    if (!LoadBatchRecord(path, m_record, error)) {
        DownloadQuestions::Error(this, LoadLangQString(kCaption),
                                 LoadLangQString(kFileReasonText)
                                     .arg(GbkToQString(error), DownloadFileDialogs::Shown(path)));
        return;
    }
    // SyncRecord does not cover the variables, so the list needs its own refresh.
    SyncRecord(false);
    RefreshVariables();
}

void CBatDlg::Start() {
    // accept leads here too, not just the button that is disabled during a run; without this test
    // a second call would replace a run halfway.
    if (Running() || !SyncRecord(true)) return;
    m_record.current = m_record.start;
    m_record.position = 0;
    // The run keeps a reference to m_record, not a copy. Loading and storing both write to the
    // record from outside, so their buttons are disabled below. Variables can still be edited, and
    // the change shows when the text for the next counter value is expanded.
    m_run = std::make_unique<BatchRun>(m_record);
    m_progress->setValue(0);
    m_startButton->setEnabled(false);
    m_loadButton->setEnabled(false);
    m_saveButton->setEnabled(false);
    // One timeout yields at most one byte: a plain five-byte text for counters 1 to 10 at a period
    // of 100 takes 50 timeouts, about five seconds, if the session's form keeps its length.
    m_timer->start(m_record.period);
}

void CBatDlg::OnTimer() {
    IDownloadSession* session = m_autoRun.View();
    if (!m_run || !m_view || !session) {
        reject();
        return;
    }
    const BatchRun::TickResult result =
        m_run->Tick([session](char byte) { session->Send(&byte, 1); },
                    [session](std::string_view text) { return session->ProgramText(text); });
    // The run counts in 64 bits and ends one past the last value. Even at the limit of 99999999
    // that is 100000000, which fits, so the clamp leaves it as it is.
    m_record.current = std::int32_t(
        std::clamp<std::int64_t>(m_run->Current(), std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
    m_record.position = std::int32_t(m_run->Position());
    m_progress->setValue(m_run->Progress());
    // reject destroys m_run, so nothing after this call may use the run.
    if (result == BatchRun::Finished) reject();
}

// Both cancelling and finishing end here, as accept is turned into Start. When the view's
// destruction is the cause, m_view has already been cleared and the session is left alone.
void CBatDlg::reject() {
    m_timer->stop();
    m_run.reset();
    if (m_view) m_view->Session().m_extraPrompts = nullptr;
    QDialog::reject();
}

bool RunBatchDialog(CVexalView* view, QWidget* parent) {
    if (!view || !view->IsOnline()) return false;
    CBatDlg dialog(view, parent);
    // Blocks until reject closes the dialog. The result says that the dialog was shown, not that
    // the batch ran to its end.
    dialog.exec();
    return true;
}
