/*
 * Types the new-post dialogue into a Maple session, one answer per question the site shows. Start
 * sends Ctrl-P and leaves a timer running. Each Tick reads the cursor row, has ReadPostQuestion
 * classify it, and lets Answer send what PostAnswer gives. Once the title is answered, the site's
 * editor page ends the run, with the body typed first if there is one. The session's
 * m_awaitingData flag and the m_waiting clock pace it all: nothing is read while the flag is set,
 * and too long a silence ends the typer.
 */
#include "bbs/write/NewPostTyper.h"

#include "session/page/EntryParsers.h"
#include "session/core/Charset.h"
#include "session/core/PageStates.h"
#include "session/view/VexalView.h"

#include <QTimer>

PostQuestion ReadPostQuestion(std::string_view rowUpToCursor) {
    // Converted once and kept, since the timer brings this function round many times a second.
    static const std::string category = Utf8ToGbk("种类"), title = Utf8ToGbk("标题"),
                             signature = Utf8ToGbk("签名档");
    const auto has = [&](const std::string& word) {
        return FindGbk(word, rowUpToCursor, false) != 0;
    };
    // The title is tested first, so a row that holds several of the words counts as the title
    // question.
    if (has(title)) return PostQuestion::Title;
    if (has(category)) return PostQuestion::Category;
    if (has(signature)) return PostQuestion::Signature;
    return PostQuestion::None;
}

std::string PostAnswer(PostQuestion question, const PostOptions& options) {
    switch (question) {
    case PostQuestion::Category: return "\n";  // none: the title carries no category
    case PostQuestion::Title: return options.title + "\n";
    case PostQuestion::Signature:
        // Signature 3 gives "3" and a line end; 0 or a number above 5 falls through to the "x"
        // answer.
        if (options.signature >= 1 && options.signature <= 5)
            return std::string(1, char('0' + options.signature)) + "\n";
        return "x\n";  // "random": the site's own choice
    case PostQuestion::None: break;
    }
    return {};
}

void CNewPostTyper::Start(CVexalView& view, const PostOptions& options, std::string bodyKeys) {
    // Finish only schedules the deletion, so an old typer may still be a child for a moment; its
    // m_done flag already keeps it from typing.
    for (CNewPostTyper* old : view.findChildren<CNewPostTyper*>(Qt::FindDirectChildrenOnly))
        old->Finish();
    new CNewPostTyper(view, options, std::move(bodyKeys));
}

CNewPostTyper::CNewPostTyper(CVexalView& view, const PostOptions& options, std::string bodyKeys)
    : QObject(&view), m_view(&view), m_options(options), m_bodyKeys(std::move(bodyKeys)),
      m_timer(new QTimer(this)) {
    connect(m_timer, &QTimer::timeout, this, &CNewPostTyper::Tick);
    m_timer->start(kTickMs);
    SendReplyKeys(view, "\x10");
    // Set after the keys go out, so that Tick does not take the row from before Ctrl-P for a
    // question.
    view.Session().m_awaitingData = 1;
    m_waiting.start();
}

void CNewPostTyper::Tick() {
    if (m_done) return;
    if (!m_view || !m_view->IsOnline()) return Finish();
    // Worked out before the checks below, because silence and a row that is no expected question
    // both end at the same limit.
    const bool late = m_waiting.elapsed() > kQuestionWaitMs;
    if (m_view->Session().m_awaitingData) {
        if (late) Finish();
        return;
    }
    // After the title the editor follows, or first the signature question.
    if (m_titleAnswered && m_view->PageState() == PageEditor) {
        TypeBody();
        return Finish();
    }
    const int row = m_view->Session().m_emu.CursorRow(), col = m_view->Session().m_emu.CursorCol();
    const std::string text = m_view->Session().m_emu.GetRowText(row);
    // A negative column counts as 0, and substr stops at the text's end, so the cut stays within
    // the row.
    const PostQuestion question =
        ReadPostQuestion(std::string_view(text).substr(0, std::size_t(std::max(0, col))));
    // Each question is answered once at most. A category still on screen after its answer is
    // passed over until the title shows or the wait runs out.
    if (!m_titleAnswered) {
        if (question == PostQuestion::Title ||
            (question == PostQuestion::Category && !m_categoryAnswered))
            return Answer(question);
    } else if (question == PostQuestion::Signature && !m_signatureAnswered) {
        Answer(question);
        // Without a body the editor is the user's.
        if (m_bodyKeys.empty()) Finish();
        return;
    }
    if (late) Finish();
}

void CNewPostTyper::Answer(PostQuestion question) {
    SendReplyKeys(*m_view, PostAnswer(question, m_options));
    m_view->Session().m_awaitingData = 1;
    m_waiting.restart();
    if (question == PostQuestion::Category) m_categoryAnswered = true;
    if (question == PostQuestion::Title) m_titleAnswered = true;
    if (question == PostQuestion::Signature) m_signatureAnswered = true;
}

void CNewPostTyper::TypeBody() {
    // Without a body not even the save key goes out, so an empty article is not saved by itself.
    if (m_bodyKeys.empty()) return;
    // Already converted and with the site's Enter: sent as they are.
    m_view->Session().Send(m_bodyKeys.data(), int(m_bodyKeys.size()));
    SendReplyKeys(*m_view, std::string_view(&kEditorSaveKey, 1));
}

void CNewPostTyper::Finish() {
    // The flag stops a tick that still comes through, and deleteLater lets the Tick that called
    // this return before the object goes.
    m_done = true;
    m_timer->stop();
    deleteLater();
}

void InstallPastedPostTyper() {
    CVexalView::s_typeMaplePost = [](CVexalView& view, const std::string& title,
                                     const std::string& bodyKeys) {
        // The other options keep their defaults, so a signature question gets the "x" answer.
        PostOptions options;
        options.title = title;
        CNewPostTyper::Start(view, options, bodyKeys);
    };
}
