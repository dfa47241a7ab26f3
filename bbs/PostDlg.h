// The title and options of a new post ("文章标题"). The attachment-upload panel (keep days,
// web account, local file) is not part of this dialog yet.
#pragma once

#include "bbs/Posting.h"

#include <QDialog>

class CVexalView;
class QCheckBox;
class QComboBox;
class QLineEdit;

class CPostDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDialogId = 1079;
    static constexpr int kMaxTitleBytes = 45;

    explicit CPostDlg(QWidget* parent = nullptr);

    PostOptions Options() const;
    QLineEdit* TitleEdit() const { return m_title; }
    QComboBox* SignatureBox() const { return m_signature; }
    QCheckBox* CanReplyBox() const { return m_canReply; }

    void accept() override;

private:
    QLineEdit* m_title = nullptr;
    QComboBox* m_quoteMode = nullptr;
    QComboBox* m_signature = nullptr;
    QCheckBox* m_canReply = nullptr;
};

// The post command on the view's page: the dialog on a board's article list, the reply keys
// on an article, the finish in the host's editor (the article editor publishes when shown).
void PostArticle(CVexalView& view, QWidget* parent);
