/*
 * Runs the options dialog modally and moves settings between the globals and its pages.
 * ShowOptionsSheet seeds some page fields, adds the pages and waits; after OK, StorePages copies
 * the pages' values into g_options and g_userProfile, then a hook spreads them and the options may
 * be saved. Cancel returns before the first store. AskWrapSettings runs the same kind of sheet
 * with one page and leaves the storing to that page.
 */
#include "settings/OptionsSheet.h"

#include <QDialog>

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/TextHelpers.h"
#include "settings/OptAdvPage.h"
#include "settings/OptionPages.h"
#include "settings/PropertyPage.h"
#include "settings/UserProfile.h"

int g_optionsPageIndex = 0;
OptionsSheetHooks g_optionsSheetHooks;

namespace {

constexpr int kSheetCaptionId = 61204;

QString SheetCaption() {
    // The built-in caption is added on first use, so that LoadLangString has a text to find.
    if (BuiltinString(kSheetCaptionId).empty()) AddBuiltinString(kSheetCaptionId, "系统参数设置");
    return GbkToQString(LoadLangString(kSheetCaptionId));
}

struct OptionPages {
    // The pages start without a parent; AddPage hands them to the sheet, which then owns them.
    COptNormalPage* normal = new COptNormalPage;
    COptViewPage* view = new COptViewPage;
    COptAutoPage* autoPage = new COptAutoPage;
    COptWarpPage* warp = new COptWarpPage;
    COptBossPage* boss = new COptBossPage;
    COptToolsPage* tools = new COptToolsPage;
    COptWebPage* web = new COptWebPage;
    COptAdvPage* adv = new COptAdvPage;
};

// OK of the sheet, in its order: the pages that were filled from the options, the hot keys,
// then the rest. The editing and tree pages stored theirs in their own OK handlers already.
void StorePages(const OptionPages& p, const std::string& summonBefore) {
    p.normal->StoreBindings();
    g_options.AllowMulti = p.normal->m_v.AllowMulti;
    if (g_optionsSheetHooks.setAllowMulti) g_optionsSheetHooks.setAllowMulti(g_options.AllowMulti);
    g_userProfile.m_lastSiteOn = p.normal->m_lastSite;
    g_userProfile.m_dblClkTabToFaraway = p.normal->m_dblClkTabToFaraway;
    p.view->StoreBindings();
    p.autoPage->StoreBindings();
    g_options.AutoProtectTime = p.autoPage->m_v.AutoProtectTime;
    g_options.MsgWaveFile = p.autoPage->m_v.MsgWaveFile;
    if (g_optionHooks.replyLoaded) g_optionHooks.replyLoaded(g_options.ReplyStr);

    p.boss->StoreBindings();
    // g_options.Hotkey can already hold the new text here, so it is compared with the copy taken
    // before the sheet ran; BossHotkey is not written until the next line.
    if (p.boss->m_hotKey != g_options.BossHotkey || g_options.Hotkey != summonBefore) {
        g_options.BossHotkey = p.boss->m_hotKey;
        if (g_optionsSheetHooks.hotKeysChanged)
            g_optionsSheetHooks.hotKeysChanged(g_options.BossHotkey, g_options.Hotkey);
    }
    // An empty BossExecFile switches BossExec off, even when the page has it on.
    const bool haveFile = !p.boss->m_v.BossExecFile.empty();
    g_options.BossExec = haveFile && p.boss->m_v.BossExec;
    g_options.BossExecFile = haveFile ? p.boss->m_v.BossExecFile : std::string();

    p.tools->StoreBindings();
    g_options.IPWryDatFile = p.tools->m_v.IPWryDatFile;
    p.web->StoreBindings();
    g_options.FtpProg = p.web->m_v.FtpProg;
}

}  // namespace

void ShowOptionsSheet(QWidget* parent) {
    CSetSheet sheet(SheetCaption(), parent);
    sheet.resize(780, 560);  // room for the tree's long texts
    sheet.m_rememberedPage = &g_optionsPageIndex;
    OptionPages pages;
    // StorePages also reads pages the user did not open, so these fields need the current values
    // before exec; otherwise OK would overwrite the settings with the pages' initial ones.
    pages.normal->m_lastSite = g_userProfile.m_lastSiteOn;
    pages.normal->m_dblClkTabToFaraway = g_userProfile.m_dblClkTabToFaraway;
    if (g_optionsSheetHooks.allowMultiInForce)
        pages.normal->m_v.AllowMulti = g_optionsSheetHooks.allowMultiInForce();
    pages.boss->m_hotKey = g_options.BossHotkey;
    const std::string summonBefore = g_options.Hotkey;
    for (CMyPropertyPage* page : std::initializer_list<CMyPropertyPage*>{
             pages.normal, pages.view, pages.autoPage, pages.warp, pages.boss, pages.tools,
             pages.web, pages.adv})
        sheet.AddPage(page);

    if (sheet.exec() != QDialog::Accepted) return;
    StorePages(pages, summonBefore);
    if (g_optionsSheetHooks.optionsApplied) g_optionsSheetHooks.optionsApplied();
    if (g_options.AutoSaveConfig) SaveOptions();
}

bool AskWrapSettings(QWidget* parent) {
    CSetSheet sheet(SheetCaption(), parent);
    sheet.AddPage(new COptWarpPage);
    return sheet.exec() == QDialog::Accepted;
}
