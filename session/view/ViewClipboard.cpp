// The view's side of the clipboard: copies with and without colours, the two pastes and the
// common paste routine with its article post, large-paste question and re-flow.
#include "session/view/VexalView.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/PasteText.h"
#include "session/core/TextHelpers.h"
#include "session/core/UserText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>

#include <algorithm>

namespace {

constexpr std::size_t kClipboardBytes = 16000;
// The form of the text in the program's own code page (what a code-page clipboard calls text).
constexpr char kGbkMimeType[] = "text/plain;charset=GBK";
constexpr std::string_view kReprintMark = "[\xD7\xAA\xD4\xD8]";  // "[转载]"
// "当前不是编辑状态，真的粘贴大量文本吗？..." from the string table.
constexpr int kLargePasteQuestion = 61446;

// Desktop text on X11 and Wayland ends its lines with LF alone; the screen's rows come joined
// by CR LF.
std::string WithDesktopLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

bool ScreenIsBig5(const SiteRecord& site) {
    return ScreenHoldsBig5(site.m_display.m_displayConversion);
}

}  // namespace

std::string CVexalView::ConvertInputForSite(const std::string& gbk) const {
    return ApplyInputConversion(gbk, m_site.m_display.m_inputConversion);
}

void CVexalView::CopyToClipboard(bool withColours) {
    const std::string text = withColours ? CopyAnsiText() : CopyText();
    ClearSelection();
    PutOnDesktop(text, QClipboard::Clipboard);
}

void CVexalView::OfferSelection() {
    if (!HasSelection() || !QGuiApplication::clipboard()->supportsSelection()) return;
    PutOnDesktop(CopyText(), QClipboard::Selection);
}

void CVexalView::PutOnDesktop(std::string_view screenText, QClipboard::Mode to) {
    // The block holds the text and its terminator: 15,999 bytes, or 7,999 UTF-16 units.
    const std::string text = CutGbkAtPair(WithDesktopLineEnds(screenText), kClipboardBytes - 1);
    QString unicode = ScreenIsBig5(m_site) ? Big5ToQString(text) : GbkToQString(text);
    auto* data = new QMimeData;
    if (g_options.CopyUnicode) {
        qsizetype units = std::min<qsizetype>(unicode.size(), kClipboardBytes / 2 - 1);
        if (units > 0 && units < unicode.size() && unicode.at(units - 1).isHighSurrogate()) --units;
        unicode.truncate(units);
    } else {
        data->setData(QString::fromLatin1(kGbkMimeType), QByteArray::fromStdString(text));
    }
    data->setText(unicode);
    QGuiApplication::clipboard()->setMimeData(data, to);
}

void CVexalView::PasteFromClipboard(bool withColours, QClipboard::Mode from) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(from);
    if (!data) return;
    // The paste works in the program's code page: the GBK form when the clipboard has it and
    // Unicode is not asked for, else the Unicode text converted.
    const QString gbkType = QString::fromLatin1(kGbkMimeType);
    const std::string gbk = !g_options.PasteUnicode && data->hasFormat(gbkType)
                                ? data->data(gbkType).toStdString()
                                : QStringToGbk(data->text());
    if (withColours)
        PasteAnsiText(gbk);
    else
        PastePlainText(gbk);
}

void CVexalView::PasteAnsiText(const std::string& gbk) {
    if (!m_sock.m_connected || m_session->m_replayMode != 0 || gbk.empty()) return;
    StepOffHalfChar();
    PasteText(TypedEscapes(gbk, m_site.m_siteType == SiteMaple));
}

void CVexalView::PastePlainText(const std::string& gbk) {
    if (!m_sock.m_connected || m_session->m_replayMode != 0 || gbk.empty()) return;
    StepOffHalfChar();
    PasteText(DropEscapes(gbk));
}

void CVexalView::PasteText(std::string text) {
    if (!m_sock.m_connected) return;
    const int lines = CountLines(text, 3, false);
    const int state = PageState();
    const bool maple = m_site.m_siteType == SiteMaple;
    if (state == PageList && m_status.m_subState == SubBoardArticles && lines == 3 &&
        (!maple || s_typeMaplePost)) {
        const std::size_t titleRoom = 3 * std::size_t(m_session->m_termWidth / 2) + 8;
        const PasteTitle found = ExtractPasteTitle(text, std::size_t(m_session->m_termWidth) + 1);
        if (found.kind != 0) {
            const bool askBefore = g_options.WarpAlwaysAsk;
            g_options.WarpAlwaysAsk = false;
            m_session->m_popEditDlg = 0;
            std::string title =
                found.kind == 1 ? found.title : std::string(kReprintMark) + found.title;
            title = CutGbkAtPair(title, titleRoom - 1);
            const std::string body =
                PastedBodyKeys(text.substr(std::min(found.bodyStart, text.size())));
            g_options.WarpAlwaysAsk = askBefore;
            if (maple) {
                s_typeMaplePost(*this, title, body);
                return;
            }
            SendProgramText("\x10");
            SendProgramText(title);
            SendProgramText("\n\n");
            SendBytes(body + WithEnterKey("\x17\n", m_session->m_enterKey[0]));
            return;
        }
    }
    if (g_options.PasteConfirm && lines > 1 && int(text.size()) > m_session->m_termWidth &&
        state != PageChatRoom && state != PageTalk && state != PageEditor) {
        if (!s_mouseHooks.askYesNo) {
            AskToPaste(std::move(text), state);
            return;
        }
        if (!s_mouseHooks.askYesNo(LoadLangUtf8(kLargePasteQuestion).c_str())) return;
    }
    SendPaste(std::move(text), state);
}

std::string CVexalView::PastedBodyKeys(std::string body) {
    const int conversion = m_site.m_display.m_inputConversion;
    if (conversion == InputBig5ToGb || conversion == InputGbToBig5)
        body = ConvertInputForSite(body);
    if (std::optional<std::string> reflowed = ReflowedKeys(body)) return *std::move(reflowed);
    if (conversion == InputGbToUtf8) body = ConvertInputForSite(body);
    return WithEnterKey(body, m_session->m_enterKey[0]);
}

void CVexalView::AskToPaste(std::string text, int state) {
    if (m_pasteQuestion) return;
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Vexal"),
                                LoadLangQString(kLargePasteQuestion),
                                QMessageBox::Yes | QMessageBox::No, this);
    m_pasteQuestion = box;
    connect(box, &QDialog::finished, this, [this, box, text = std::move(text), state] {
        m_pasteQuestion = nullptr;
        box->deleteLater();
        const bool yes = box->standardButton(box->clickedButton()) == QMessageBox::Yes;
        if (yes && m_sock.m_connected) SendPaste(text, state);
    });
    box->open();
}

// A pasted text is typed text: its line ends are the Enter key (an editor that takes CR as
// Enter ignores a bare LF, and would join the lines), its characters are converted for the site.
void CVexalView::SendPaste(std::string text, int state) {
    if (state == PageEditor && ReflowText(ConvertInputForSite(text))) return;
    if (m_session->m_replayMode == 0) SendProgramText(text);
}

bool CVexalView::AskWrapSettings() {
    return g_optionHooks.askWrapSettings && g_optionHooks.askWrapSettings(this);
}

std::optional<std::string> CVexalView::ReflowedKeys(const std::string& text) {
    if (LongestBrokenLine(text) <= m_session->m_termWidth) return std::nullopt;
    if (g_options.WarpAlwaysAsk) AskWrapSettings();
    if (!g_options.AutoWarp) return std::nullopt;
    // Only the 10..255 bound is kept in the option; the terminal width bounds this session.
    g_options.WarpNumber = ClampWarpSetting(g_options.WarpNumber);
    ReflowOptions options;
    options.width = ReflowWidth(g_options.WarpNumber, m_session->m_termWidth);
    options.enter = std::string(1, m_session->m_enterKey[0]);
    options.autoPara = g_options.WarpAutoPara;
    options.plusSpace = g_options.WarpPlusSpace;
    return WithEnterKey(ReflowLines(text, SourceWrapWidth(text), options),
                        m_session->m_enterKey[0]);
}

bool CVexalView::ReflowText(const std::string& text) {
    std::optional<std::string> keys = ReflowedKeys(text);
    if (!keys) return false;
    SendBytes(*keys);
    return true;
}
