// A new post's dialogue on a Maple site, typed answer by answer. Servers of that kind ask
// different questions after Ctrl-P (PttBBS a category, then the title; DreamBBS the title,
// then the signature), and a key typed ahead of a question it was not meant for lands in the
// next one or in the editor. So each answer goes only once the site shows its question.
#pragma once

#include "bbs/write/Posting.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <string>
#include <string_view>

class CVexalView;
class QTimer;

// A question of the new-post dialogue, read from the cursor row up to the cursor (GBK as
// shown).
enum class PostQuestion { None, Category, Title, Signature };
PostQuestion ReadPostQuestion(std::string_view rowUpToCursor);
// The answer to a question: no category, the title, the signature choice; each ends with a
// line end.
std::string PostAnswer(PostQuestion question, const PostOptions& options);

class CNewPostTyper : public QObject {
    Q_OBJECT

public:
    // How long the typer waits for the site's next question before it gives up (typing
    // nothing more).
    static constexpr int kQuestionWaitMs = 10000;
    static constexpr int kTickMs = 50;

    // Sends Ctrl-P and answers the site's questions; replaces a typer still at work on that
    // view. With body keys (bytes as sent), the typer waits for the site's editor, types them
    // there and saves; the site's own question about the save is the user's, as after the
    // article editor's publish. The typer lives as a child of the view and goes when it is
    // done.
    static void Start(CVexalView& view, const PostOptions& options, std::string bodyKeys = {});
    bool Done() const { return m_done; }

private:
    CNewPostTyper(CVexalView& view, const PostOptions& options, std::string bodyKeys);
    void Tick();
    void Answer(PostQuestion question);
    void TypeBody();
    void Finish();

    QPointer<CVexalView> m_view;
    PostOptions m_options;
    std::string m_bodyKeys;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_waiting;  // since the last keys were sent
    bool m_categoryAnswered = false;
    bool m_titleAnswered = false;
    bool m_signatureAnswered = false;
    bool m_done = false;
};

// Lets the view hand a post pasted on a Maple site's article list to the typer.
void InstallPastedPostTyper();
