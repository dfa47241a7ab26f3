/*
 * Holds the menus as constant flat tables, plus a second table that records what is expected to
 * happen when each command is chosen. A menu row gives a nesting depth, a command id and a label,
 * so the order of rows is the structure: a row belongs to the nearest row above it with a smaller
 * depth. The fate table is keyed by command id instead of position, so a command offered in
 * several menus shares one fate row, which FindCommandFate looks up. The id is the one link
 * between the two kinds of table, so a changed id has to be changed in both.
 */
#include "shell/MenuTable.h"

// Items whose command belongs to a piece that is not built in yet stay in the menu; their
// update handler greys them out until a handler answers.
const MenuItemDef kMainMenu[] = {
    {0, 0, "文件(&F)"},
    {1, 32841, "地址簿(&A)..."},
    {1, 32804, "快速连接(&Q)..."},
    {1, 32808, "重新连接(&R)"},
    {1, 0, nullptr},
    {1, 32779, "查看终端文件(&T)"},
    {1, 32786, "拷贝TCP包到文件(&P)..."},
    {1, 0, nullptr},
    {1, 32778, "快速离站(&Q)"},
    {1, 57602, "关闭(&C)..."},
    {1, 0, nullptr},
    {1, 32856, "暂时离开一会儿(&L)"},
    {1, 57665, "退出(&X)"},

    {0, 0, "编辑(&E)"},
    {1, 57634, "文本复制(Ctrl+&C)"},
    {1, 32828, "&ANSI 彩色复制"},
    {1, 57637, "文本粘贴(Ctrl+&V)"},
    {1, 32829, "AN&SI 彩色粘贴"},
    {1, 0, nullptr},
    {1, 34203, "彩色复制粘贴(&N)"},
    {1, 32866, "自动复制(&U)"},
    {1, 32782, "矩形选择(&R)"},
    {1, 0, nullptr},
    {1, 32777, "粘贴文件为附件(&F)..."},

    {0, 0, "查看(&V)"},
    {1, 0, "工具栏(&T)"},
    {2, 59392, "主工具栏(&T)"},
    {2, 32970, "&ASCII 工具栏"},
    {2, 32831, "&BBS控制工具栏"},
    {2, 32772, "窗口管理条(&W)"},
    {2, 32893, "自定义按钮(&K)"},
    {1, 32953, "状态栏(&S)"},
    {1, 34201, "菜单栏(&M)"},
    {1, 0, nullptr},
    {1, 32884, "全屏显示(&F)"},
    {1, 32903, "窗口内容居中显示(&C)"},
    {1, 32904, "窗口内容靠左上角显示(&L)"},
    {1, 33003, "粗体显示(&D)"},
    {1, 34202, "灰度显示(&G)"},
    {1, 0, nullptr},
    {1, 32987, "替换 &IP 地址为实际地理位置"},
    {1, 32910, "手工查询 &IP 地址..."},
    {1, 32954, "查看已下载图片(&C)..."},
    {1, 34211, "查看发文记录(&D)"},

    {0, 0, "BBS(&B)"},
    {1, 32905, "单篇文章下载阅读(&A)..."},
    {1, 32811, "批量下载文章(&D)..."},
    {1, 32790, "执行批处理(&B)..."},
    {1, 32906, "搜索文章(&S)..."},
    {1, 0, nullptr},
    {1, 32907, "进精华区(&X)"},
    {1, 32823, "^&G 选择阅读"},
    {1, 32957, "同主题阅读(&E)"},
    {1, 32976, "十大热门话题(&H)"},
    {1, 32820, "发表/回复/写完发表(&P)"},
    {1, 32817, "标记所有文章为已读(&F)"},
    {1, 0, nullptr},
    {1, 32792, "文章编辑框(&E)..."},
    {1, 32827, "查看消息记录(&M)..."},
    {1, 34212, "聊天工具(&T)..."},
    {1, 32789, "乱码纠错(&R)"},

    {0, 0, "站点(&O)"},
    {1, 32791, "站点属性(&O)..."},
    {1, 32939, "自动登录设置(&A)..."},
    {1, 32940, "字体设置(&F)..."},
    {1, 32941, "配色方案(&S)..."},
    {1, 32942, "解码设置(&D)..."},

    {0, 0, "工具(&T)"},
    {1, 32888, "运行脚本(&N)"},
    {1, 32923, "重新初始化 &Python 执行环境"},
    {1, 0, nullptr},
    {1, 34009, "自定义命令(&U)..."},
    {1, 32883, "自定义快捷键(&K)..."},

    {0, 0, "设置(&I)"},
    {1, 32784, "系统选项(&O)..."},
    {1, 0, nullptr},
    {1, 32971, "重新载入系统参数(&R)"},
    {1, 33001, "保存系统参数(&F)"},
    {1, 33002, "自动保存参数(&A)"},

    {0, 0, "窗口(&W)"},
    {1, 32947, "下一个窗口(&N)"},
    {1, 32950, "上一个窗口(&P)"},
    {1, 0, nullptr},
    {1, 34204, "标签左移(&L)   Ctrl + <-"},
    {1, 34205, "标签右移(&R)   Ctrl + ->"},
    {1, 0, nullptr},
    {1, 57650, "层叠(&C)"},
    {1, 57651, "平铺(&I)"},
    {1, 0, nullptr},
    {1, 34207, "总在最前(&A)"},

    {0, 0, "帮助(&H)"},
    {1, 32837, "每日技巧(&T)..."},
    {1, 32795, "详细帮助文档(&H)"},
    {1, 32978, "使用技巧大全(&S)"},
    {1, 32949, "常见问题解答(&F)"},
    {1, 0, nullptr},
    {1, 32966, "访问主页(&W)"},
    {1, 34001, "Vexal 论坛(&G)"},
    {1, 34008, "联系作者(&C)"},
    {1, 0, nullptr},
    {1, 32960, "检查更新(&U)..."},
    {1, 57664, "关于 Vexal(&A)..."},
};
// Counts rows, not commands: menu headings, submenu heads and separators (depth 1, id 0, null
// label) are included, so a loop up to this count must cope with a null label and with id 0. The
// division works because the whole array is visible here; on a pointer it would give a wrong
// number. A namespace-scope const is private to its source file unless an earlier declaration
// makes it extern, so use from elsewhere depends on the header declaring it so.
const int kMainMenuCount = sizeof kMainMenu / sizeof kMainMenu[0];

// Starts at depth 1 with no depth 0 heading, because it has no menu title of its own. The bars
// that sit at depth 2 under the main menu's tool bar entry are therefore at depth 1 here: 59392 is
// {2, ...} there and {1, ...} in this table. The row with id 0 and a label opens a submenu, and
// the three depth 2 rows after it, 34208 to 34210, are its contents; a depth 1 row put between
// them would cut the submenu short. Labels are separate copies, so rewording one in the main menu
// leaves this one as it was.
const MenuItemDef kBarsMenu[] = {
    {1, 34201, "菜单栏(&M)"},
    {1, 59392, "主工具栏(&T)"},
    {1, 32970, "&ASCII 工具栏"},
    {1, 32831, "&BBS 控制工具栏"},
    {1, 32772, "窗口管理条(&W)"},
    {1, 32893, "自定义按钮(&K)"},
    {1, 32953, "状态栏(&S)"},
    {1, 0, "模式(&P)"},
    {2, 34208, "最小(&N)"},
    {2, 34209, "最大(&X)"},
    {2, 34210, "极小(&S)"},
};
// Eleven at present: seven plain commands, the submenu head and its three entries. It follows the
// array by itself when rows are added or removed, so no number has to be kept in step by hand.
const int kBarsMenuCount = sizeof kBarsMenu / sizeof kBarsMenu[0];

// All the commands here also stand in the main menu and use the same ids, so they need no fate
// rows of their own. The label may differ where the id does not: 32791 is worded as connection
// properties here and as site properties in the main menu, yet it is one command with one fate.
// The key names after the tab-moving labels are just part of the text; this table binds no key, so
// changing a shortcut means editing the text in both menus.
const MenuItemDef kTabMenu[] = {
    {1, 32778, "快速离站(&Q)"},
    {1, 32808, "重新连接(&R)"},
    {1, 0, nullptr},
    {1, 34204, "标签左移(&L)   Ctrl + <-"},
    {1, 34205, "标签右移(&R)   Ctrl + ->"},
    {1, 0, nullptr},
    {1, 32791, "连接属性(&O)..."},
    {1, 57602, "关闭(&C)..."},
};
// Eight at present: six commands and two separators. The separators count as rows, so this is not
// the number of entries a user can choose.
const int kTabMenuCount = sizeof kTabMenu / sizeof kTabMenu[0];

// One row per command of the menus above, of the tool bars and of the session view's menu.
// Greyed rows name the piece of work their command waits for; when it is merged, the row turns
// to Acts (the menu test then runs the command and checks that it does something).
const CommandFateRow kCommandFates[] = {
    // File
    {32841, 32841, CommandFate::Acts, "the address book dialog"},
    {32804, 32804, CommandFate::Acts, "the quick connect dialog"},
    {32808, 32808, CommandFate::ByRule, "a new session on the current site, once a site was opened"},
    {32779, 32779, CommandFate::Acts, "the file dialog of terminal files"},
    {32786, 32786, CommandFate::Acts, "the capture file dialog, or the capture ends"},
    {32778, 32778, CommandFate::ActsAlone, "quick leave ends the session (tried by the quick-leave tests)"},
    {57602, 57602, CommandFate::ActsAlone, "closes the session window (tried by the shell widget tests)"},
    {32856, 32856, CommandFate::ActsAlone, "locks the screen until the password (tried by the desktop tests)"},
    {57665, 57665, CommandFate::ActsAlone, "ends the program (tried by the shell widget tests)"},
    {ID_FAVORITE_FIRST, ID_FAVORITE_LAST, CommandFate::Acts, "connects to the favourite site"},
    // Edit
    {57634, 57634, CommandFate::Acts, "the selection to the clipboard"},
    {32828, 32828, CommandFate::Acts, "the selection with its colours to the clipboard"},
    {57637, 57637, CommandFate::Acts, "the clipboard to the host"},
    {32829, 32829, CommandFate::Acts, "the clipboard with its colours to the host"},
    {34203, 34203, CommandFate::Acts, "flips colour copy and copies"},
    {32866, 32866, CommandFate::Acts, "flips the automatic copy and copies"},
    {32782, 32782, CommandFate::Acts, "flips block selection"},
    {32777, 32777, CommandFate::ByRule, "a file as attachment, in the host's editor only"},
    // View
    {59392, 59392, CommandFate::Acts, "shows or hides the main tool bar"},
    {32970, 32970, CommandFate::Acts, "shows or hides the ASCII bar"},
    {32831, 32831, CommandFate::Acts, "shows or hides the BBS bar"},
    {32772, 32772, CommandFate::Acts, "shows or hides the window switch bar"},
    {32893, 32893, CommandFate::ByRule, "shows or hides the custom-button bar, once custom buttons exist"},
    {32953, 32953, CommandFate::Acts, "shows or hides the status bar"},
    {34201, 34201, CommandFate::Acts, "shows or hides the menu bar"},
    {32884, 32884, CommandFate::Acts, "full screen on or off"},
    {32903, 32903, CommandFate::Acts, "the screen centred in every session"},
    {32904, 32904, CommandFate::Acts, "the screen at the top left in every session"},
    {33003, 33003, CommandFate::Acts, "bold text on or off in every session"},
    {34202, 34202, CommandFate::Acts, "the grey palette on or off"},
    {32987, 32987, CommandFate::Acts, "IP location marking on or off (or the missing-database message)"},
    {32910, 32910, CommandFate::Acts, "the IP query dialog"},
    {32954, 32954, CommandFate::Acts, "the picture viewer"},
    {34211, 34211, CommandFate::Acts, "opens the record of posts"},
    // BBS
    {32905, 32905, CommandFate::ByRule, "the article download, on an article or a list"},
    {32811, 32811, CommandFate::ActsAlone, "the batch download, on a board's list or the digest; elsewhere it does "
                                           "nothing until the BBS commands' enable rules (issue 21) grey it"},
    // The batch sender (issue 21).
    {32790, 32790, CommandFate::Greyed, "the batch sender, with the batch work of issue 21"},
    {32906, 32906, CommandFate::ByRule, "the board search, on a board's article list"},
    {32907, 32907, CommandFate::ByRule, "the digest area, on a board"},
    {32823, 32823, CommandFate::ByRule, "selected reading, on a board"},
    {32957, 32957, CommandFate::ByRule, "same-topic reading, on a board"},
    {32976, 32976, CommandFate::ByRule, "the top ten, online"},
    {32820, 32820, CommandFate::ByRule, "posting, on a board or in the editor"},
    {32817, 32817, CommandFate::ByRule, "marks all read, on a board"},
    {32921, 32921, CommandFate::ByRule, "quick paste, on a board"},
    {32792, 32792, CommandFate::Acts, "the article editor box"},
    {32827, 32827, CommandFate::Acts, "the message history file dialog"},
    {34212, 34212, CommandFate::Acts, "the chat helper"},
    {32789, 32789, CommandFate::ActsAlone, "repairs garbled text on the screen, a clean screen stays (the view mouse tests)"},
    // Site: the active session's site sheet comes with the main frame's BBS commands (issue 21).
    {32791, 32791, CommandFate::Greyed, "the site sheet of the active session, with the BBS commands of issue 21"},
    {32939, 32939, CommandFate::Greyed, "the site sheet's auto-login page, with the BBS commands of issue 21"},
    {32940, 32940, CommandFate::Greyed, "the site sheet's font page, with the BBS commands of issue 21"},
    {32941, 32941, CommandFate::Greyed, "the site sheet's colour page, with the BBS commands of issue 21"},
    {32942, 32942, CommandFate::Greyed, "the site sheet's decoding page, with the BBS commands of issue 21"},
    // Tools
    {32888, 32888, CommandFate::Acts, "the script file dialog (Python; other kinds once the VBScript host is in)"},
    {32923, 32923, CommandFate::Acts, "restarts the Python host"},
    {34009, 34009, CommandFate::Acts, "opens or reloads the custom command file"},
    {32892, 32892, CommandFate::Acts, "opens or reloads the custom command file"},
    // The accelerator editor (issue 25).
    {32883, 32883, CommandFate::Greyed, "the accelerator editor dialog, with its own work of issue 25"},
    // Settings
    {32784, 32784, CommandFate::Acts, "the options sheet"},
    {32971, 32971, CommandFate::Acts, "reloads the options"},
    {33001, 33001, CommandFate::Acts, "saves the options"},
    {33002, 33002, CommandFate::Acts, "flips automatic saving"},
    {33009, 33019, CommandFate::ActsAlone, "the language in use; choosing another is tried by the language pack tests"},
    // Window
    {32947, 32947, CommandFate::ByRule, "the next session window, with two or more"},
    {32950, 32950, CommandFate::ByRule, "the previous session window, with two or more"},
    {34204, 34204, CommandFate::ByRule, "the active tab one place left, with two or more"},
    {34205, 34205, CommandFate::ByRule, "the active tab one place right, with two or more"},
    {57650, 57650, CommandFate::Acts, "cascades the session windows"},
    {57651, 57651, CommandFate::Acts, "tiles the session windows"},
    {34207, 34207, CommandFate::Acts, "always on top, on or off"},
    // Help
    {32837, 32837, CommandFate::Acts, "the tip of the day"},
    {32795, 32795, CommandFate::ByRule, "a web page, when its address is set"},
    {32978, 32978, CommandFate::ByRule, "a web page, when its address is set"},
    {32949, 32949, CommandFate::ByRule, "a web page, when its address is set"},
    {32966, 32966, CommandFate::ByRule, "a web page, when its address is set"},
    {34001, 34001, CommandFate::ByRule, "a web page, when its address is set"},
    {34008, 34008, CommandFate::ByRule, "a web page, when its address is set"},
    {32960, 32960, CommandFate::ByRule, "the update check, when an update host is set"},
    {57664, 57664, CommandFate::Acts, "the about box"},
    // The bars' menu
    {34208, 34208, CommandFate::Acts, "the smallest bar layout"},
    {34209, 34209, CommandFate::Acts, "the largest bar layout"},
    {34210, 34210, CommandFate::Acts, "the status-bar-only layout"},
    // The tool bar
    {32958, 32958, CommandFate::Acts, "runs the address box's text"},
    {32959, 32959, CommandFate::ActsAlone, "the address box itself: Enter runs its text (the address box tests)"},
    // The session view's menu
    {32920, 32920, CommandFate::ByRule, "opens the link, with a selection or a link under the mouse"},
    {32936, 32936, CommandFate::ByRule, "opens the link in a new browser window, with a link"},
    {32776, 32776, CommandFate::ByRule, "opens the selected text as an address, with a selection"},
    {34010, 34010, CommandFate::ByRule, "saves the link's target through the script, with a link"},
    {32945, 32945, CommandFate::ByRule, "downloads the link as a picture, with a link"},
    // The download tool's script engine (issue 26).
    {32891, 32891, CommandFate::Greyed, "the download tool, with the VBScript host of issue 26"},
};
// The number of rows, which is smaller than the number of command ids covered, since a row may
// span a range: 33009 to 33019 is one row for eleven ids. Code that wants to visit each id has to
// step from first to last inside each row. FindCommandFate does not use this count, as its loop
// takes the bounds from the array itself.
const int kCommandFateCount = sizeof kCommandFates / sizeof kCommandFates[0];

// Returns a pointer into the constant table, so it stays valid for the whole run and the caller
// must not free it. Any id inside a range yields the shared row: 33012 gives the row that starts
// at 33009, and the caller still has to keep the id itself to know which member of the range was
// meant.
const CommandFateRow* FindCommandFate(int id) {
    // Both ends of a range belong to it, and a single command is a range whose ends are equal. The
    // rows are grouped by menu and not sorted by id (57665 stands before 32828), so the scan has
    // to be linear; a binary search would miss rows. Should two ranges ever overlap, the row
    // listed first wins.
    for (const CommandFateRow& row : kCommandFates)
        if (id >= row.first && id <= row.last) return &row;
    // Reached when no row covers the id, so callers must test the result before reading it. A
    // command added to a menu without a fate row ends up here, and so does the id 0 of separators
    // and submenu heads unless the favourites range were to include it.
    return nullptr;
}
