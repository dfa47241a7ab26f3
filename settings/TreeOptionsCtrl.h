// A tree of options: group items, check boxes (a check box with check-box children shows the
// mixed state when they differ), radio groups and items with an in-place editor for a number
// or a text. Each state has its glyph from one strip of 13 images (res/TreeOptions.png).
// Every change the user makes is announced with optionChanged: code 0 for a check or radio
// change, kCodeEditChange for each change of an editor's text.
#pragma once

#include <QIcon>
#include <QLineEdit>
#include <QString>
#include <QTreeWidget>

#include <vector>

class CTreeOptionsCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // The glyphs of the strip.
    enum Image {
        kUnchecked = 0,
        kChecked = 1,
        kRadioOff = 2,
        kRadioOn = 3,
        kUncheckedDisabled = 4,
        kCheckedDisabled = 5,
        kRadioOffDisabled = 6,
        kRadioOnDisabled = 7,
        kMixed = 8,
        kMixedDisabled = 9,
        kBlank = 10,
        kEditGlyph = 11,
        kDropDown = 12,
        kImageCount = 13,
    };
    enum class Kind { Group, Check, Radio, Edit };
    static constexpr int kCodeCheckOrRadio = 0;
    static constexpr int kCodeEditChange = 0x0300;  // EN_CHANGE
    static constexpr int kValueColumn = 1;

    explicit CTreeOptionsCtrl(QWidget* parent = nullptr);

    // The 16 x 16 glyphs, cut from the strip once (blank images when it cannot be read).
    static const std::vector<QIcon>& ImageStrip();

    QTreeWidgetItem* AddGroupItem(const QString& text, const QIcon& icon, QTreeWidgetItem* parent);
    QTreeWidgetItem* AddCheckItem(const QString& text, QTreeWidgetItem* parent, bool checked);
    QTreeWidgetItem* AddRadioItem(const QString& text, QTreeWidgetItem* parent, bool selected);
    // An item whose value is edited in place; numeric editors take digits only when typed.
    QTreeWidgetItem* AddEditItem(const QString& text, QTreeWidgetItem* parent, bool numeric);

    static Kind KindOf(const QTreeWidgetItem* item);
    static bool IsNumeric(const QTreeWidgetItem* item);
    static int ImageOf(const QTreeWidgetItem* item);

    // Check boxes: checked means the checked or mixed image.
    bool GetCheckBox(const QTreeWidgetItem* item) const;
    // Sets the state, gives every check-box child the same, recomputes the parent; each
    // item whose state changed is announced.
    void SetCheckBox(QTreeWidgetItem* item, bool checked);
    // A check-box parent of check boxes: all checked, none, or the mixed image.
    void UpdateParentCheck(QTreeWidgetItem* item);

    // Radio groups: the index of the selected child, -1 when none.
    int GetRadioIndex(const QTreeWidgetItem* group) const;
    void SetRadioButtonByIndex(QTreeWidgetItem* group, int index);
    void SetRadioButton(QTreeWidgetItem* item);

    QString GetEditText(const QTreeWidgetItem* item) const;
    void SetEditText(QTreeWidgetItem* item, const QString& text);

    // Greys an item's glyph and refuses its changes (or gives them back).
    void SetItemEnabled(QTreeWidgetItem* item, bool enabled);

signals:
    void optionChanged(QTreeWidgetItem* item, int code);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnItemClicked(QTreeWidgetItem* item, int column);
    void OnItemChanged(QTreeWidgetItem* item, int column);
    // Sets one item's image; true when its checked state changed.
    bool SetImage(QTreeWidgetItem* item, int image);
    void Toggle(QTreeWidgetItem* item);
};

// The editors: the text editor announces every change of its text; the number editor also
// refuses typed characters that are not digits (a value may still come from a preset).
class CTreeOptionsEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit CTreeOptionsEditEx(QWidget* parent = nullptr) : QLineEdit(parent) {}
};

class CNumTreeOptionsEdit : public CTreeOptionsEditEx {
    Q_OBJECT
public:
    explicit CNumTreeOptionsEdit(QWidget* parent = nullptr) : CTreeOptionsEditEx(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
