// Ids of the main frame's BBS commands that open dialogs on the active session.
#pragma once

constexpr int kCmdRepairGarbled = 32789;    // "乱码纠错(&R)"
constexpr int kCmdRunBatch = 32790;         // "执行批处理(&B)..."
constexpr int kCmdSiteProperties = 32791;   // "站点属性(&O)...", the page shown last
constexpr int kCmdSiteDecode = 32942;       // "解码设置(&D)..."
constexpr int kCmdSiteAutoLogin = 32939;    // "自动登录设置(&A)..."
constexpr int kCmdSiteFont = 32940;         // "字体设置(&F)..."
constexpr int kCmdSiteColours = 32941;      // "配色方案(&S)..."

// The page of the site sheet a command opens: -1 the page shown last; -2 not such a command.
int SitePropertiesPage(int id);
