// The last page of the system options sheet, "扩展选项": about ninety further options in one
// tree (control 2095) of groups, check boxes, radio groups and in-place editors. The page
// loads the options into its own copy when it opens, keeps the caret style radio group in step
// with the caret size items, and stores everything back in its OK handler.
#pragma once

#include <string>
#include <vector>

#include "session/core/Options.h"
#include "settings/PropertyPage.h"

class CTreeOptionsCtrl;
class QTreeWidgetItem;

class COptAdvPage : public CMyPropertyPage {
    Q_OBJECT
public:
    static constexpr int kDialogId = 236;
    static constexpr int kTreeId = 2095;
    static constexpr int kGroupIconId = 293;

    explicit COptAdvPage(QWidget* parent = nullptr);
    int GetDialogId() const override { return kDialogId; }
    bool OnInitDialog() override;
    bool DoDataExchange(bool save) override;
    void OnOK() override;

    void LoadFromOptions();
    void StoreToOptions() const;
    void OnTreeOptionChanged(QTreeWidgetItem* item, int code);

    // The item of an option by its text (tests and the caret rule look items up this way).
    QTreeWidgetItem* FindItem(const char* utf8Text) const;
    static constexpr int kFirstTreeTextId = 61001;

    // The page's copy: the options and the list positions the radio groups show.
    VexalOptions m_v;
    VexalOptions m_loaded;  // m_v as loaded: only what the tree changed is stored back
    int m_boldItem = 0;
    int m_gbCharSetItem = 1;
    int m_big5CharSetItem = 1;
    int m_askDlgItem = 0;
    int m_caretStyle = 0;
    int m_bossKeyStyle = 0;
    bool m_simpleReport = false;
    bool m_modified = false;

    CTreeOptionsCtrl* m_tree;

private:
    void BuildTree();
    void TranslateTree();
    bool m_built = false;
    std::vector<QTreeWidgetItem*> m_items;  // one per exchanged entry, in table order
};
