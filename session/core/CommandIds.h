// The command ids: what the menus, the bars, the keys, the panes and the scripts send.
// One name each, declared here so that every layer can name the commands it sends or
// answers.
#pragma once

// The main frame's commands.
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_TIP_OF_DAY = 32837;
constexpr int ID_TIP_OF_DAY_OLD = 106;
constexpr int ID_QUICK_CONNECT = 32804;
constexpr int ID_ADDRESS_BOOK = 32841;
constexpr int ID_RECONNECT = 32808;
constexpr int ID_OPEN_TERMINAL_FILE = 32779;
constexpr int ID_WINDOW_1 = 32911;
constexpr int ID_WINDOW_9 = 32919;
constexpr int ID_NEXT_WINDOW = 32947;
constexpr int ID_NEXT_WINDOW_KEY = 32948;
constexpr int ID_PREV_WINDOW = 32950;
constexpr int ID_TAB_LEFT = 34204;
constexpr int ID_TAB_RIGHT = 34205;
constexpr int ID_VIEW_BBS_BAR = 32831;
constexpr int ID_VIEW_SWITCH_BAR = 32772;
constexpr int ID_VIEW_ASCII_BAR = 32970;
constexpr int ID_VIEW_STATUS_BAR = 32953;
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_CUSTOM_BAR = 32893;
constexpr int ID_VIEW_MENU_BAR = 34201;
constexpr int ID_ALWAYS_ON_TOP = 34207;
constexpr int ID_SCRIPT_PANE = 118;
constexpr int ID_OPTIONS_RELOAD = 32971;
constexpr int ID_OPTIONS_SAVE = 33001;
constexpr int ID_OPTIONS_AUTOSAVE = 33002;
constexpr int ID_SYSTEM_OPTIONS = 32784;
constexpr int ID_ALPHA_DOWN = 32988;
constexpr int ID_ALPHA_UP = 32989;
constexpr int ID_LOCK_SCREEN = 32856;
constexpr int ID_FAVORITE_FIRST = 34101;
constexpr int ID_FAVORITE_LAST = 34111;
constexpr int ID_WINDOW_CASCADE = 57650;
constexpr int ID_WINDOW_TILE = 57651;
constexpr int ID_CHECK_UPDATE = 32960;
constexpr int ID_QUERY_IP = 32910;
constexpr int ID_CUSTOMIZE_KEYS = 32883;
constexpr int ID_CAPTURE_TO_FILE = 32786;
constexpr int ID_RUN_SCRIPT = 32888;
constexpr int ID_STOP_SCRIPT = 32894;
constexpr int ID_DOWNLOAD_TOOL = 32891;
constexpr int ID_PASTE_ATTACHMENT = 32777;
constexpr int ID_MESSAGE_HISTORY = 32827;
constexpr int ID_CHAT_HELPER = 34212;
constexpr int ID_SHOW_PICTURES = 32954;
constexpr int ID_KEY_F10 = 32864;
constexpr int ID_CUSTOM_EDIT = 34009;
constexpr int ID_ADDRESS_BOX = 32959;
constexpr int ID_ADDRESS_GO = 32958;
constexpr int ID_ADDRESS_FOCUS = 32972;
constexpr int ID_UPLOAD_ONE_FILE = 34007;
constexpr int ID_CUSTOM_EDIT_BUTTON = 32892;
constexpr int ID_KEY_F1 = 32865;
constexpr int ID_TOGGLE_EDITOR = 32792;
constexpr int ID_POST_ARTICLE = 32820;
constexpr int ID_BOARD_SEARCH = 32906;
constexpr int ID_SELECT_RECT = 32782;
constexpr int ID_IP_MARKING = 32987;
constexpr int ID_SHOW_CENTER = 32903;
constexpr int ID_SHOW_TOP_LEFT = 32904;
constexpr int ID_BOLD_FONT = 33003;
constexpr int ID_COLOUR_COPY_PASTE = 34203;
constexpr int ID_AUTO_COPY = 32866;
constexpr int ID_FULL_SCREEN = 32884;
constexpr int ID_POST_LOG = 34211;
constexpr int ID_REINIT_PYTHON = 32923;
constexpr int ID_RESTORE_WINDOW = 32946;
constexpr int ID_HELP_PAGE = 32795;
constexpr int ID_TIPS_PAGE = 32978;
constexpr int ID_FAQ_PAGE = 32949;
constexpr int ID_HOME_PAGE = 32966;
constexpr int ID_FORUM_PAGE = 34001;
constexpr int ID_CONTACT_PAGE = 34008;
constexpr int ID_SCRIPT_NO_ACTION =
    32851;                               // no menu item: a script may send it, and nothing happens
constexpr int ID_BARS_SMALLEST = 34208;  // every bar and the menu bar hidden
constexpr int ID_BARS_LARGEST = 34209;   // every bar and the menu bar shown
constexpr int ID_BARS_STATUS_ONLY = 34210;  // only the status bar, and the menu bar

// Commands of the session window.
constexpr int ID_FILE_CLOSE = 57602;

// The BBS commands that open dialogs on the active session.
constexpr int kCmdRepairGarbled = 32789;   // "乱码纠错(&R)"
constexpr int kCmdRunBatch = 32790;        // "执行批处理(&B)..."
constexpr int kCmdSiteProperties = 32791;  // "站点属性(&O)...", the page shown last
constexpr int kCmdSiteDecode = 32942;      // "解码设置(&D)..."
constexpr int kCmdSiteAutoLogin = 32939;   // "自动登录设置(&A)..."
constexpr int kCmdSiteFont = 32940;        // "字体设置(&F)..."
constexpr int kCmdSiteColours = 32941;     // "配色方案(&S)..."

// The commands that send a board's own keys: enter the digest area, select reading (^G),
// same-topic reading, the top ten, mark all read, and the quick paste (F8).
constexpr int kCmdEnterDigest = 32907;
constexpr int kCmdSelectRead = 32823;
constexpr int kCmdSameTopic = 32957;
constexpr int kCmdTopTen = 32976;
constexpr int kCmdMarkAllRead = 32817;
constexpr int kCmdQuickPaste = 32921;

// The commands that open the downloads ("单篇文章下载阅读(&A)...", "批量下载文章(&D)...").
constexpr int kCmdDownloadArticle = 32905;
constexpr int kCmdBatchDownload = 32811;

// Commands the view answers itself.
constexpr int ID_SCROLL_PAGE_UP = 33004;
constexpr int ID_SCROLL_PAGE_DOWN = 33005;
constexpr int ID_GREY_PALETTE = 34202;
// The link commands of the view's menu.
constexpr int ID_OPEN_LINK = 32920;
constexpr int ID_OPEN_LINK_NEW_WINDOW = 32936;
constexpr int ID_OPEN_SELECTION = 32776;
constexpr int ID_SAVE_LINK = 34010;
constexpr int ID_DOWNLOAD_PICTURE = 32945;
// Commands the view asks the main frame for.
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_COPY_COLOUR = 32828;
constexpr int ID_PASTE_COLOUR = 32829;
constexpr int ID_QUICK_LEAVE = 32778;

// Keys of the view that send a command of their own.
constexpr int ID_REPLY_ARTICLE = 32822;  // "回复文章"
constexpr int ID_FINISH_POST = 32821;    // "写完发表"
