// The next step of posting for whatever page the session shows (the post command, F5): on a
// board's article list the new-post dialogue with its title and options, on an article a
// reply, in the host's editor the finish. The keys are worked out here without a window; the
// dialog that asks for the title is CPostDlg.
#pragma once

#include <string>
#include <string_view>

class CVexalView;

struct PostOptions {
    std::string title;  // GBK
    int signature = 0;  // 0 "随机", 1..5
    bool canReply = true;
    bool attachment = false;
};

// The host editor's save key (Ctrl-X), with which an article is published.
constexpr char kEditorSaveKey = '\x18';

// Whether the post command applies to a page state and sub-state.
bool PostArticleEnabled(int state, int subState);
// The host's new-post dialogue for a title and options on a site kind, typed in one go. Maple
// sites are answered question by question instead (CNewPostTyper): empty for them.
std::string NewPostKeys(int siteType, const PostOptions& options);
// The keys for a reply or an editor finish (the editor hidden); empty: nothing to send. The
// board list (state list, sub-state articles) is the dialog's and gives nothing here.
std::string PostStepKeys(int state, int subState, int siteType);
// Sends keys to the host one byte at a time, each announced as an automatic reply first.
void SendReplyKeys(CVexalView& view, std::string_view keys);
