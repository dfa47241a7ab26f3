// The ids of the interface strings that several pieces of the program say, each with one name
// (a text that only one file says keeps its name there).
#pragma once

constexpr int kErrorCaptionText = 61279;      // "错误"
constexpr int kTextFileFilter = 61328;        // the filter of a saved text file
constexpr int kCannotOpenFileText = 61433;    // "无法打开文件"
constexpr int kCannotOpenPageText = 61472;    // "不能打开已下载的页面"
constexpr int kCannotOpenTargetText = 61473;  // "不能打开目标文件！"
