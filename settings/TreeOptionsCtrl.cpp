/*
 * Makes a two-column tree into an options list whose items behave as groups, check boxes, radio
 * buttons or edit fields. An item's kind, image number and enabled state sit in data roles on
 * column 0, and the image number is itself the check or radio state. Clicks and the space key pass
 * through Toggle to the setters, which change images with the tree's signals blocked and then emit
 * optionChanged for real changes. Text is edited in column kValueColumn through the delegate,
 * which announces each change while the user types.
 */
#include "settings/TreeOptionsCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QStyledItemDelegate>

// Q_INIT_RESOURCE declares an external function, so it must be expanded outside any namespace;
// hence this small wrapper at file level.
static void InitTreeGlyphResource() { Q_INIT_RESOURCE(treeglyphs); }

namespace {

constexpr int kKindRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kNumericRole = Qt::UserRole + 2;
constexpr int kEnabledRole = Qt::UserRole + 3;
constexpr int kGlyph = 16;

// Mixed counts as checked. A click on a mixed box therefore clears it, and going from checked to
// mixed is not reported as a change.
bool IsCheckedImage(int image) {
    return image == CTreeOptionsCtrl::kChecked || image == CTreeOptionsCtrl::kCheckedDisabled ||
           image == CTreeOptionsCtrl::kMixed || image == CTreeOptionsCtrl::kMixedDisabled;
}

bool IsEnabled(const QTreeWidgetItem* item) { return item->data(0, kEnabledRole).toBool(); }

int CheckImage(bool checked, bool enabled) {
    if (checked) return enabled ? CTreeOptionsCtrl::kChecked : CTreeOptionsCtrl::kCheckedDisabled;
    return enabled ? CTreeOptionsCtrl::kUnchecked : CTreeOptionsCtrl::kUncheckedDisabled;
}

int RadioImage(bool selected, bool enabled) {
    if (selected) return enabled ? CTreeOptionsCtrl::kRadioOn : CTreeOptionsCtrl::kRadioOnDisabled;
    return enabled ? CTreeOptionsCtrl::kRadioOff : CTreeOptionsCtrl::kRadioOffDisabled;
}

// Editors for the value column of editor items only.
class TreeOptionsDelegate : public QStyledItemDelegate {
public:
    explicit TreeOptionsDelegate(CTreeOptionsCtrl* tree)
        : QStyledItemDelegate(tree), m_tree(tree) {}

    // The editable flag belongs to the whole item, so this test is what confines editing to the
    // value column. Returning null opens no editor, which also covers disabled items and items of
    // other kinds.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        QTreeWidgetItem* item = Item(index);
        if (!item || index.column() != CTreeOptionsCtrl::kValueColumn ||
            CTreeOptionsCtrl::KindOf(item) != CTreeOptionsCtrl::Kind::Edit || !IsEnabled(item))
            return nullptr;
        CTreeOptionsEditEx* edit = CTreeOptionsCtrl::IsNumeric(item)
                                       ? new CNumTreeOptionsEdit(parent)
                                       : new CTreeOptionsEditEx(parent);
        edit->setFrame(false);
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* edit = static_cast<QLineEdit*>(editor);
        edit->setText(index.data(Qt::EditRole).toString());
        // Changes are announced from here on: the creation's own text is not the user's.
        if (!edit->property("vexalWatched").toBool()) {
            // Qt may call setEditorData again for the same editor. The property keeps the signal
            // connected once; a second connection would emit optionChanged twice per keystroke.
            edit->setProperty("vexalWatched", true);
            QTreeWidgetItem* item = Item(index);
            CTreeOptionsCtrl* tree = m_tree;
            QObject::connect(edit, &QLineEdit::textChanged, tree, [tree, item] {
                emit tree->optionChanged(item, CTreeOptionsCtrl::kCodeEditChange);
            });
        }
    }

private:
    // Rows are gathered from the item up to the root and then walked in reverse. The third child
    // of the second top-level item gives rows 2, 1, read back as topLevelItem(1) and child(2). An
    // invalid index gives no rows and a null item.
    QTreeWidgetItem* Item(const QModelIndex& index) const {
        // The delegate serves this one tree; its items are found through the index's row path.
        QTreeWidgetItem* item = nullptr;
        std::vector<int> rows;
        for (QModelIndex i = index.sibling(index.row(), 0); i.isValid(); i = i.parent())
            rows.push_back(i.row());
        for (auto r = rows.rbegin(); r != rows.rend(); ++r)
            item = item ? item->child(*r) : m_tree->topLevelItem(*r);
        return item;
    }
    CTreeOptionsCtrl* m_tree;
};

}  // namespace

CTreeOptionsCtrl::CTreeOptionsCtrl(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderHidden(true);
    // The values stay in sight beside long texts; a text cut short shows whole in its tip.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(kValueColumn, QHeaderView::Fixed);
    header()->resizeSection(kValueColumn, 160);
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(QSize(kGlyph, kGlyph));
    setItemDelegate(new TreeOptionsDelegate(this));
    // These triggers cover the edit key and double clicks. A single click reaches the editor
    // through OnItemClicked and Toggle instead.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    connect(this, &QTreeWidget::itemClicked, this, &CTreeOptionsCtrl::OnItemClicked);
    connect(this, &QTreeWidget::itemChanged, this, &CTreeOptionsCtrl::OnItemChanged);
}

// The strip is cut once, on first use, and shared by all trees. An icon's position equals its
// image number, so SetImage can index it directly.
const std::vector<QIcon>& CTreeOptionsCtrl::ImageStrip() {
    static const std::vector<QIcon> strip = [] {
        InitTreeGlyphResource();
        QImage image(QStringLiteral(":/vexal/TreeOptions.png"));
        std::vector<QIcon> icons;
        for (int i = 0; i < kImageCount; ++i) {
            // A missing or undersized picture still yields kImageCount icons, all blank. SetImage
            // does no bounds check and relies on that full count.
            if (image.width() < kGlyph * kImageCount || image.height() < kGlyph) {
                QPixmap blank(kGlyph, kGlyph);
                blank.fill(Qt::transparent);
                icons.emplace_back(blank);
                continue;
            }
            // The 32-bit format with alpha lets the loop below write 0 as a fully transparent
            // pixel. The comparison masks alpha out, so only the colour decides.
            QImage cell =
                image.copy(i * kGlyph, 0, kGlyph, kGlyph).convertToFormat(QImage::Format_ARGB32);
            // Magenta is the strip's transparent colour.
            for (int y = 0; y < kGlyph; ++y)
                for (int x = 0; x < kGlyph; ++x)
                    if ((cell.pixel(x, y) & 0xFFFFFF) == 0xFF00FF) cell.setPixel(x, y, 0);
            icons.emplace_back(QPixmap::fromImage(cell));
        }
        return icons;
    }();
    return strip;
}

namespace {

// A null parent makes a top-level item. Callers block the tree's signals first, since filling in
// the item would otherwise emit itemChanged.
QTreeWidgetItem* NewItem(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text,
                         CTreeOptionsCtrl::Kind kind) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setToolTip(0, text);
    item->setData(0, kKindRole, int(kind));
    item->setData(0, kEnabledRole, true);
    return item;
}

}  // namespace

QTreeWidgetItem* CTreeOptionsCtrl::AddGroupItem(const QString& text, const QIcon& icon,
                                                QTreeWidgetItem* parent) {
    const QSignalBlocker quiet(this);
    QTreeWidgetItem* item = NewItem(this, parent, text, Kind::Group);
    item->setIcon(0, icon);
    // An unset role would read as image number 0, so a group stores -1 to say it has no image from
    // the strip.
    item->setData(0, kImageRole, -1);
    return item;
}

QTreeWidgetItem* CTreeOptionsCtrl::AddCheckItem(const QString& text, QTreeWidgetItem* parent,
                                                bool checked) {
    const QSignalBlocker quiet(this);
    QTreeWidgetItem* item = NewItem(this, parent, text, Kind::Check);
    SetImage(item, CheckImage(checked, true));
    return item;
}

QTreeWidgetItem* CTreeOptionsCtrl::AddRadioItem(const QString& text, QTreeWidgetItem* parent,
                                                bool selected) {
    const QSignalBlocker quiet(this);
    QTreeWidgetItem* item = NewItem(this, parent, text, Kind::Radio);
    SetImage(item, RadioImage(selected, true));
    return item;
}

QTreeWidgetItem* CTreeOptionsCtrl::AddEditItem(const QString& text, QTreeWidgetItem* parent,
                                               bool numeric) {
    const QSignalBlocker quiet(this);
    QTreeWidgetItem* item = NewItem(this, parent, text, Kind::Edit);
    item->setData(0, kNumericRole, numeric);
    // Tree items are not editable by default, and without this flag Qt would refuse to open an
    // editor for the item.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    SetImage(item, kEditGlyph);
    return item;
}

// Null reads as a group, so setters that test for a check or radio kind reject a null item without
// a test of their own.
CTreeOptionsCtrl::Kind CTreeOptionsCtrl::KindOf(const QTreeWidgetItem* item) {
    return item ? Kind(item->data(0, kKindRole).toInt()) : Kind::Group;
}

bool CTreeOptionsCtrl::IsNumeric(const QTreeWidgetItem* item) {
    return item && item->data(0, kNumericRole).toBool();
}

int CTreeOptionsCtrl::ImageOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kImageRole).toInt() : -1;
}

// The result tells whether the checked state changed, not the image: unchecked to mixed is true,
// checked to mixed or enabled to disabled is false. Radio images never count as checked, so
// SetRadioButton has to compare for itself. The signal blocker ends on return, which lets the
// caller emit afterwards.
bool CTreeOptionsCtrl::SetImage(QTreeWidgetItem* item, int image) {
    const bool wasChecked = IsCheckedImage(ImageOf(item));
    const QSignalBlocker quiet(this);
    item->setData(0, kImageRole, image);
    item->setIcon(0, ImageStrip()[std::size_t(image)]);
    return wasChecked != IsCheckedImage(image);
}

bool CTreeOptionsCtrl::GetCheckBox(const QTreeWidgetItem* item) const {
    return IsCheckedImage(ImageOf(item));
}

// The new state goes one level down to the direct check children, disabled ones included, and one
// level up to the parent. Repainting is held back until all images are set.
void CTreeOptionsCtrl::SetCheckBox(QTreeWidgetItem* item, bool checked) {
    if (KindOf(item) != Kind::Check) return;
    setUpdatesEnabled(false);
    if (SetImage(item, CheckImage(checked, IsEnabled(item))))
        emit optionChanged(item, kCodeCheckOrRadio);
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (KindOf(child) == Kind::Check && SetImage(child, CheckImage(checked, IsEnabled(child))))
            emit optionChanged(child, kCodeCheckOrRadio);
    }
    // This runs after the images above are set, because the parent's state is counted from its
    // children's current images.
    UpdateParentCheck(item->parent());
    setUpdatesEnabled(true);
}

void CTreeOptionsCtrl::UpdateParentCheck(QTreeWidgetItem* item) {
    if (!item || KindOf(item) != Kind::Check) return;
    int boxes = 0, checked = 0;
    for (int i = 0; i < item->childCount(); ++i) {
        const QTreeWidgetItem* child = item->child(i);
        if (KindOf(child) != Kind::Check) continue;
        ++boxes;
        if (GetCheckBox(child)) ++checked;
    }
    // Without check children the item keeps its own state; otherwise 0 of 0 would pass the
    // equality test below and check it.
    if (boxes == 0) return;
    const bool enabled = IsEnabled(item);
    // With three boxes, three checked gives checked, none gives unchecked, and one or two give
    // mixed. A mixed child counts as checked here.
    int image = CheckImage(checked == boxes, enabled);
    if (checked > 0 && checked < boxes) image = enabled ? kMixed : kMixedDisabled;
    if (SetImage(item, image)) emit optionChanged(item, kCodeCheckOrRadio);
}

// The index counts radio children only: in a group of a check box and two radio buttons, the last
// one has index 1. The result is -1 when none is selected.
int CTreeOptionsCtrl::GetRadioIndex(const QTreeWidgetItem* group) const {
    if (!group) return -1;
    int index = 0;
    for (int i = 0; i < group->childCount(); ++i) {
        const QTreeWidgetItem* child = group->child(i);
        if (KindOf(child) != Kind::Radio) continue;
        const int image = ImageOf(child);
        if (image == kRadioOn || image == kRadioOnDisabled) return index;
        ++index;
    }
    return -1;
}

// Counts in the same way as GetRadioIndex. An index outside the group's radio buttons changes
// nothing.
void CTreeOptionsCtrl::SetRadioButtonByIndex(QTreeWidgetItem* group, int index) {
    if (!group) return;
    int n = 0;
    for (int i = 0; i < group->childCount(); ++i) {
        QTreeWidgetItem* child = group->child(i);
        if (KindOf(child) != Kind::Radio) continue;
        if (n++ == index) {
            SetRadioButton(child);
            return;
        }
    }
}

// The parent defines the exclusive set, so a top-level radio item is ignored.
void CTreeOptionsCtrl::SetRadioButton(QTreeWidgetItem* item) {
    if (KindOf(item) != Kind::Radio || !item->parent()) return;
    // The old state must be read before the loop, which rewrites this item's image along with its
    // siblings'.
    const int before = ImageOf(item);
    const bool wasSelected = before == kRadioOn || before == kRadioOnDisabled;
    QTreeWidgetItem* group = item->parent();
    for (int i = 0; i < group->childCount(); ++i) {
        QTreeWidgetItem* sibling = group->child(i);
        if (KindOf(sibling) == Kind::Radio)
            SetImage(sibling, RadioImage(sibling == item, IsEnabled(sibling)));
    }
    // Only the newly selected item is announced. The button that lost its selection emits nothing,
    // and neither does selecting the same item again.
    if (!wasSelected) emit optionChanged(item, kCodeCheckOrRadio);
}

QString CTreeOptionsCtrl::GetEditText(const QTreeWidgetItem* item) const {
    return item ? item->text(kValueColumn) : QString();
}

void CTreeOptionsCtrl::SetEditText(QTreeWidgetItem* item, const QString& text) {
    if (!item) return;
    // Unblocked, the new text would reach OnItemChanged and be announced as if the user had edited
    // it.
    const QSignalBlocker quiet(this);
    item->setText(kValueColumn, text);
}

void CTreeOptionsCtrl::SetItemEnabled(QTreeWidgetItem* item, bool enabled) {
    if (!item) return;
    // This write does emit itemChanged, but for column 0, which OnItemChanged ignores.
    item->setData(0, kEnabledRole, enabled);
    const int image = ImageOf(item);
    switch (KindOf(item)) {
    case Kind::Check:
        // Mixed needs its own branch, because CheckImage knows only two states and would turn it
        // into fully checked.
        if (image == kMixed || image == kMixedDisabled)
            SetImage(item, enabled ? kMixed : kMixedDisabled);
        else
            SetImage(item, CheckImage(IsCheckedImage(image), enabled));
        break;
    case Kind::Radio:
        SetImage(item, RadioImage(image == kRadioOn || image == kRadioOnDisabled, enabled));
        break;
    // Edit and group items keep their icon. For an edit item the stored flag is enough, as Toggle
    // and createEditor both test it.
    default: break;
    }
}

void CTreeOptionsCtrl::Toggle(QTreeWidgetItem* item) {
    if (!item || !IsEnabled(item)) return;
    switch (KindOf(item)) {
    case Kind::Check: SetCheckBox(item, !GetCheckBox(item)); break;
    case Kind::Radio: SetRadioButton(item); break;
    // The editor opens in the value column even when the click fell on the item's text.
    case Kind::Edit: editItem(item, kValueColumn); break;
    case Kind::Group: break;
    }
}

void CTreeOptionsCtrl::OnItemClicked(QTreeWidgetItem* item, int) { Toggle(item); }

// While typing, the delegate already emits this same code, so a listener hears of an edit per
// change and again when the committed text alters the item.
void CTreeOptionsCtrl::OnItemChanged(QTreeWidgetItem* item, int column) {
    // A committed editor value.
    if (column == kValueColumn && KindOf(item) == Kind::Edit)
        emit optionChanged(item, kCodeEditChange);
}

void CTreeOptionsCtrl::keyPressEvent(QKeyEvent* event) {
    // While an editor is open the space is left to the base class. Otherwise it acts like a click
    // on the current item, and returning keeps the base class from handling the key a second time.
    if (event->key() == Qt::Key_Space && currentItem() &&
        state() != QAbstractItemView::EditingState) {
        Toggle(currentItem());
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CNumTreeOptionsEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    // Keys without printable text, such as arrows and Backspace, skip the digit test and keep
    // working. A typed "7" passes, while "-" beeps and is dropped.
    if (!typed.isEmpty() && typed.at(0).isPrint()) {
        for (QChar c : typed) {
            if (!c.isDigit()) {
                QApplication::beep();
                return;
            }
        }
    }
    CTreeOptionsEditEx::keyPressEvent(event);
}
