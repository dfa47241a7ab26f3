/*
 * Drives CSimpleFilterDlg without showing it: the tests fill its fields, call its handlers
 * directly and then compare the list widget with the LoginPromptTable behind it. The dialog edits
 * the caller's table through a pointer, so the table has to outlive it. In the first test each
 * step starts from the table and selection the step before left behind, so the order of the steps
 * matters.
 */
#include "session/core/LoginPromptTable.h"
#include "settings/SimpleFilterDlg.h"
#include "session/core/SiteRecord.h"
#include "tests/lib/TestApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QString Row(QTreeWidget* list, int row, int column) {
    return list->topLevelItem(row)->text(column);
}

TEST(FilterDialog, EditsTheTableInPlace) {
    App<QApplication>();
    SiteRecord site;
    LoginPromptTable& t = site.m_autoLogin;
    t.LoadDefaults(0);
    CSimpleFilterDlg dlg(&t, 2);
    QTreeWidget* list = dlg.List();
    ASSERT_EQ(list->topLevelItemCount(), 6);
    EXPECT_EQ(Row(list, 2, 0), "login:");
    EXPECT_EQ(Row(list, 2, 1), "%U\\n");

    // Clicking a row fills the fields; changing the reply of the same prompt replaces it.
    list->setCurrentItem(list->topLevelItem(2));
    EXPECT_EQ(dlg.PromptEdit()->text(), "login:");
    EXPECT_TRUE(dlg.StopCheck()->isChecked());
    // Only the case differs from the selected prompt, and that counts as the same one: the table
    // stays at 6 entries and index 2 takes the new spelling.
    dlg.PromptEdit()->setText("LOGIN:");
    dlg.ReplyEdit()->setText("%u\\r");
    dlg.StopCheck()->setChecked(false);
    dlg.OnAddOrChange();
    ASSERT_EQ(t.m_count, 6);
    EXPECT_STREQ(t.m_entries[2].m_reply, "%u\\r");
    EXPECT_EQ(t.m_entries[2].m_stop, 0u);

    // Moving keeps the selection on the moved entry; the ends do not move.
    list->setCurrentItem(list->topLevelItem(2));
    dlg.OnMove(-1);
    EXPECT_STREQ(t.m_entries[1].m_prompt, "LOGIN:");
    EXPECT_EQ(list->currentItem()->data(0, Qt::UserRole).toInt(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    dlg.OnMove(-1);
    EXPECT_STREQ(t.m_entries[0].m_prompt, "incorrect");

    dlg.OnDelete();
    EXPECT_EQ(t.m_count, 5);
    EXPECT_EQ(list->topLevelItemCount(), 5);

    // Defaults only after a yes, and of the dialog's mode.
    dlg.m_confirmDefaults = [] { return false; };
    // The stubbed answer stands in for a question to the user, so nothing waits for input here.
    dlg.OnDefaults();
    EXPECT_EQ(t.m_count, 5);
    dlg.m_confirmDefaults = [] { return true; };
    dlg.OnDefaults();
    // Eight, not the six LoadDefaults(0) gave, shows that the 2 passed to the constructor picks
    // the set.
    EXPECT_EQ(t.m_count, 8);
    EXPECT_EQ(list->topLevelItemCount(), 8);
}

TEST(FilterDialog, FieldsHoldNineteenGbkBytesAndEmptyPromptIsIgnored) {
    App<QApplication>();
    LoginPromptTable t;
    CSimpleFilterDlg dlg(&t);
    QLineEdit* prompt = dlg.PromptEdit();
    QString ten = QString::fromUtf8("请输入请输入请输入请输");  // 11 characters, 22 bytes
    // validate() takes text and position by non-const reference, so both need named variables.
    QString text = ten;
    int pos = 0;
    EXPECT_EQ(prompt->validator()->validate(text, pos), QValidator::Invalid);
    text = QString::fromUtf8("请输入帐号");
    EXPECT_NE(prompt->validator()->validate(text, pos), QValidator::Invalid);
    // Validating a local string never touched the field, so the prompt is still empty here.
    dlg.OnAddOrChange();
    EXPECT_EQ(t.m_count, 0);
    EXPECT_EQ(CSimpleFilterDlg(nullptr).exec(), QDialog::Rejected);
}

}  // namespace
