/*
 * Puts pack texts into Qt dialogs and menus, and writes the built-in texts out in the pack format.
 * Menu keys are derived from built-in texts, which the export walk stores on the actions before a
 * translation replaces them; the export therefore has to come before the first TranslateMenu.
 * InstallLanguageMenu keeps that order at start-up, and OnLanguageCommand translates the same
 * menus again after a switch. Dialog texts are not remembered, so a dialog that is already
 * translated is not turned back.
 */
#include "settings/LangPackUi.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include <cstdio>

#include "platform/IniFile.h"
#include "session/core/Charset.h"
#include "settings/LangPack.h"

namespace {

// Dynamic property on a QAction that holds its built-in text; without it a translated mnemonic
// would change the keys of a whole sub-menu.
const char* const kBuiltinTextProperty = "vexalBuiltinText";

// A pack value holds a line break as the two characters backslash and "n". The texts are GBK,
// whose second bytes can be a backslash: the walk steps over double-byte characters whole.
std::string ExpandPackLineBreaks(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < text.size()) {
            // Copies both bytes and leaves i on the second, which the loop then passes. Without
            // this, a character ending in the backslash byte and followed by "n" would be torn
            // apart into a line break.
            out += text.substr(i++, 2);
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string EscapePackLineBreaks(std::string text) {
    // The search resumes after the two characters just inserted.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
        text.replace(at, 1, "\\n");
    return text;
}

void SetControlText(QWidget* control, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // A list's items, in order, separated by "|"; the count and the choice stay.
        const QStringList items = text.split(QLatin1Char('|'));
        // Extra items are ignored, and missing or empty ones keep their text: "A||C" on a list of
        // four changes the first and third.
        for (int i = 0; i < combo->count() && i < items.size(); ++i)
            if (!items[i].isEmpty()) combo->setItemText(i, items[i]);
    } else if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
        // A list's column headings, the same way.
        const QStringList items = text.split(QLatin1Char('|'));
        for (int i = 0; i < tree->columnCount() && i < items.size(); ++i)
            if (!items[i].isEmpty()) tree->headerItem()->setText(i, items[i]);
    }
}

// Counterpart of SetControlText, with the same "|" between items so that the result can be read
// back. Line edits give nothing, which keeps their contents out of an export.
QString ControlText(const QWidget* control) {
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
    if (auto* combo = qobject_cast<const QComboBox*>(control)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        return items.join(QLatin1Char('|'));
    }
    if (auto* tree = qobject_cast<const QTreeWidget*>(control)) {
        QStringList items;
        for (int i = 0; i < tree->columnCount(); ++i) items << tree->headerItem()->text(i);
        return items.join(QLatin1Char('|'));
    }
    return {};
}

// The key an item of a menu tree has in the pack's "Menu" section (empty: none), and the path
// its sub-menu is translated with.
struct ItemKey {
    std::string key;
    std::string childPath;
    // Set for sub-menus only. Their exported text has no "&", so TranslateMenu uses this to put
    // the mark back.
    char mnemonic = 0;
};

ItemKey KeyOf(const QAction* action, const std::string& path) {
    ItemKey item;
    if (action->menu()) {
        // Uses the built-in text rather than the one on display, so the key is the same in every
        // language. "&File" at the empty path gives the key "SUB_F" and the child path "F".
        MenuPathStep step = PopupPathStep(BuiltinMenuText(action), path);
        if (step.hasKey) {
            item.key = "SUB_" + path;
            if (step.mnemonic) item.key += step.mnemonic;
        }
        // Also set for a pop-up without a key, whose items still need a path.
        item.childPath = step.childPath;
        item.mnemonic = step.mnemonic;
    } else if (int id = action->data().toInt();
               id > 0 && (id < kLanguageFirstPackCommand || id > kLanguageLastCommand)) {
        // The packs' own names in the language menu are never translated.
        item.key = std::to_string(id);
    }
    return item;
}

void Remember(QAction* action) {
    // Stored once only: a second export after a translation must not take the translated text for
    // the built-in one.
    if (!action->property(kBuiltinTextProperty).isValid())
        action->setProperty(kBuiltinTextProperty, action->text());
}

void CollectMenuStrings(QWidget* menu, const std::string& path, IniFile& into) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->text().isEmpty()) continue;
        // The visible text is saved before anything can translate it; BuiltinMenuText and KeyOf
        // read it from here on.
        Remember(action);
        ItemKey item = KeyOf(action, path);
        std::string text = BuiltinMenuText(action);
        if (action->menu()) {
            // Sub-menu names are written without "&" and shortcut part, while plain items keep
            // both, because only sub-menus get their mnemonic from AddMnemonic.
            StripMnemonic(text);
            if (!item.key.empty()) into.SetString("Menu", item.key, text);
            CollectMenuStrings(action->menu(), item.childPath, into);
        } else if (!item.key.empty()) {
            into.SetString("Menu", item.key, text);
        }
    }
}

}  // namespace

void TranslateDialog(QWidget* dialog, int dialogId) {
    // With the built-in language the dialog keeps the texts it was built with.
    if (!dialog || g_languageCommandId == kLanguageBuiltinCommand) return;
    std::string title = PackDialogTitle(dialogId);
    if (!title.empty()) dialog->setWindowTitle(GbkToQString(title));
    // The search covers nested children too, so controls inside group boxes are reached.
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        int id = ControlId(child);
        if (id == 0) continue;
        std::string text = PackControlText(dialogId, id);
        // A text the pack lacks leaves the control as it is, so a partial pack gives a mixed
        // dialog.
        if (!text.empty()) SetControlText(child, GbkToQString(ExpandPackLineBreaks(text)));
    }
}

std::string BuiltinMenuText(const QAction* action) {
    QVariant remembered = action->property(kBuiltinTextProperty);
    // An action that was never exported falls back to its current text.
    return QStringToGbk(remembered.isValid() ? remembered.toString() : action->text());
}

void TranslateMenu(QWidget* menu, const std::string& path) {
    if (!menu) return;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->text().isEmpty()) continue;
        ItemKey item = KeyOf(action, path);
        std::string text = item.key.empty() ? std::string() : PackMenuText(item.key);
        // Keeps the keyboard letter of the built-in menu unless the translator marked a letter;
        // plain items are shown exactly as the pack writes them.
        if (!text.empty() && action->menu()) AddMnemonic(text, item.mnemonic);
        if (!text.empty()) {
            action->setText(GbkToQString(text));
        } else if (QVariant builtin = action->property(kBuiltinTextProperty); builtin.isValid()) {
            action->setText(builtin.toString());  // a text of an earlier pack never stays
        }
        if (action->menu()) TranslateMenu(action->menu(), item.childPath);
    }
}

void ExportMenuStrings(QWidget* menu, const std::string& path, IniFile& into) {
    if (menu) CollectMenuStrings(menu, path, into);
}

void ExportMenuStrings(QWidget* menu, const std::string& path) {
    if (!menu || g_defaultLanguageFile.empty()) return;
    IniFile file(g_defaultLanguageFile);
    // Loaded first so that the new strings are merged into the file's present contents.
    file.Load();
    CollectMenuStrings(menu, path, file);
    file.SaveIfChanged();
}

// Reads the texts as they stand, so they are the built-in ones only before TranslateDialog has
// run. dialog must not be null.
void ExportDialogStrings(QWidget* dialog, int dialogId, IniFile& into) {
    const std::string prefix = "IDD" + std::to_string(dialogId) + "_";
    into.SetString("Dialog", prefix + "Title", QStringToGbk(dialog->windowTitle()));
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        int id = ControlId(child);
        QString text = ControlText(child);
        if (id != 0 && !text.isEmpty())
            into.SetString("Dialog", prefix + std::to_string(id),
                           EscapePackLineBreaks(QStringToGbk(text)));
    }
}

QMenu* BuildLanguageMenu(QWidget* parent, std::function<void(int)> onCommand) {
    auto* menu = new QMenu(QStringLiteral("&Language"), parent);
    auto* group = new QActionGroup(menu);
    // Has to run before the entries are added: it sets g_languageCommandId, which decides the one
    // that is checked.
    std::vector<LanguagePackFile> packs = RefreshLanguageChoices();
    auto add = [&](const QString& text, int id) {
        QAction* action = menu->addAction(text);
        // OnLanguageCommand finds the entry to check by this id, and KeyOf uses it to leave pack
        // names untranslated.
        action->setData(id);
        action->setCheckable(true);
        action->setChecked(id == g_languageCommandId);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [onCommand, id] {
            if (onCommand) onCommand(id);
        });
    };
    add(QStringLiteral("默认语言(&D)"), kLanguageBuiltinCommand);
    for (std::size_t i = 0; i < packs.size(); ++i)
        add(GbkToQString(packs[i].name), kLanguageFirstPackCommand + int(i));
    return menu;
}

bool LoadQtTranslations() {
    static QTranslator* installed = nullptr;
    // Installed translators stack up in Qt, so the previous one is taken out first. If nothing is
    // loaded afterwards, Qt shows its own English texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    const std::string locale = ActiveLanguageLocale();
    if (locale.empty() || !QCoreApplication::instance()) return false;
    auto* translator = new QTranslator;
    // The built-in language loads "qtbase_zh_CN".
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(locale),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

QMenu* InstallLanguageMenu(QMenuBar* menuBar, std::function<void(int)> onCommand) {
    if (!menuBar) return nullptr;
    // Removed so that the export below starts from an empty file and no entries of former menus
    // survive.
    if (!g_defaultLanguageFile.empty()) std::remove(g_defaultLanguageFile.c_str());
    QMenu* language = BuildLanguageMenu(menuBar, std::move(onCommand));
    QMenu* host = nullptr;
    for (QAction* action : menuBar->actions()) {
        std::string text = QStringToGbk(action->text());
        // The language menu goes into the top-level menu with the mnemonic I, or onto the bar
        // itself when there is none. StripMnemonic changes only the local copy of the text.
        if (action->menu() && StripMnemonic(text) == 'I') {
            host = action->menu();
            break;
        }
    }
    if (host)
        host->addMenu(language);
    else
        menuBar->addMenu(language);
    // Runs after the language menu is in place, so its built-in entry is exported as well, and
    // before the translation, while the actions still show built-in texts.
    ExportMenuStrings(menuBar);
    if (g_languageCommandId != kLanguageBuiltinCommand) TranslateMenu(menuBar);
    LoadQtTranslations();
    return language;
}

bool OnLanguageCommand(int commandId, QMenuBar* menuBar, QMenu* languageMenu) {
    if (!SwitchLanguage(commandId)) return false;
    // Set from the command id, so the mark is also right when the command did not come from a
    // click in this menu.
    if (languageMenu)
        for (QAction* action : languageMenu->actions())
            action->setChecked(action->data().toInt() == g_languageCommandId);
    // Runs for the built-in language too: the remembered texts and "defaultLang.ini" then replace
    // those of the last pack.
    TranslateMenu(menuBar);
    LoadQtTranslations();
    return true;
}
