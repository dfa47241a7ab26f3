#include "session/core/LangStrings.h"

#include <QString>

#include <cstddef>
#include <map>
#include <mutex>

#include "session/core/Charset.h"

namespace {

struct BuiltinText {
    int id;
    const char* utf8;
};

// The program's own string table.
constexpr BuiltinText kBuiltinStrings[] = {
    {104, "Windows 通信端口初始化失败。"},
    {116, "OLE initialization failed!"},
    {120, " 行:%2d, 列:%2d, 共%2d行"},
    {121, " %d张图片正在下载..."},
    {122, " %d张图片已下载"},
    {123, "对地址本进行排序"},
    {130, " python已初始化"},
    {131, " 初始化python失败"},
    {132, " 正在执行python代码..."},
    {133, " python错误: "},
    {134, " 完成"},
    {135, " 正在执行python脚本..."},
    {136, "定制"},
    {137, "脚本信息"},
    {147, "更新"},
    {148, "连接信息"},
    {149, "鼠标位置"},
    {150, "图片信息"},
    {151, "光标位置"},
    {152, "版本"},
    {61203, "自定义(&U)"},
    {61240, "终端文件"},
    {61241, "按任意键继续，此处曾发送: %s"},
    {61242, "正在连接..."},
    {61243, "正在解析主机名..."},
    {61244, "已连接"},
    {61245, "连接已断开"},
    {61246, "还没有发文记录。在文章编辑框中发表的文章会记录在 user/mypost.txt 中。"},
    {61204, "系统参数设置"},
    {61205, "站点属性设置"},
    // The frame's bar names.
    {61250, "主工具栏"},
    {61251, "ASCII 工具栏"},
    {61252, "BBS 控制工具栏"},
    {61267, "窗口管理条"},
    // The session window's own screens: a connection that failed, the report when it closed.
    {61253, "不能连接服务器！"},
    {61254, "原因："},
    {61255, "关闭窗口"},
    {61256, "已断开"},
    {61257, "与站点的连接已断开。"},
    {61258, "停留时间  ："},
    {61259, "小时"},
    {61260, "分"},
    {61261, "上传字节数："},
    {61262, "下载字节数："},
    {61263, "按回车键["},
    {61264, "重新连接"},
    {61265, "]；任意键["},
    {61266, "无法创建文件 "},
    {61334, "连接中..."},
    {61335, "请稍候"},
    {61336, "取消"},
    // Proxy errors.
    {61270, "地址解析失败"},
    {61271, "连接代理服务器失败"},
    {61272, "Http代理认证失败"},
    {61273, "Http代理服务器出错"},
    {61274, "Socks 代理服务器不支持的登陆方式"},
    {61275, "Socks 代理服务器错误"},
    {61276, "Socks 代理服务器没有响应"},
    {61277, "Http代理服务器没有响应"},
    {61278, "目的地址错误"},
    {61279, "错误"},
    // Why a connection failed, in words.
    {61280, "对方拒绝连接：这个端口上没有服务在运行"},
    {61281, "连接超时：对方没有回应"},
    {61282, "网络不通：到不了对方的地址"},
    {61283, "网络出错，连接没有建立"},
    {61284, "连接被对方断开"},
    {61285, "系统不允许这个连接"},
    {61286, "系统资源不足"},
    {61287, "本机地址已被占用"},
    {61288, "地址无效"},
    {61289, "连接还没有建立"},
    {61290, "找不到这个主机名"},
    {61291, "代理服务器要求用户名和密码"},
    {61292, "代理服务器不接受用户名和密码登录"},
    {61293, "代理服务器不接受这个用户名或密码"},
    {61294, "代理服务器内部出错"},
    {61295, "代理服务器的规则不允许这个连接"},
    {61296, "代理服务器到站点的网络不通"},
    {61297, "代理服务器到不了站点的主机"},
    {61298, "站点拒绝连接：站点的这个端口上没有服务在运行"},
    {61299, "代理服务器连接站点超时"},
    {61300, "代理服务器不支持连接命令"},
    {61301, "代理服务器不支持这种站点地址"},
    {61302, "代理服务器拒绝了连接，或连不上站点"},
    {61303, "代理服务器联系不上本机的 identd"},
    {61304, "identd 报告的用户名与所给的不符"},
    {61305, "代理服务器的答复无法识别"},
    {61306, "代理服务器不理解这个请求"},
    {61307, "代理服务器不允许连接这个站点"},
    {61308, "代理服务器连不上站点"},
    {61309, "代理服务器的答复不是 HTTP 答复"},
    // File-dialog filters ("text|pattern||") and the site-properties command's complaint.
    {61320, "Vexal 终端文件(*.vxt)|*.vxt||"},
    {61321, "任意文件(*.*)|*.*||"},
    {61322, "脚本文件(.py;.vbs;.js;.txt)|*.py;*.vbs;*.js;*.txt|任意文件(*.*)|*.*||"},
    {61323, "消息记录文件(*.msg)|*.msg||"},
    {61324, "所有文件 (*.*)|*.*||"},
    {61325, "站点未找到!"},
    {61326, "配置站点"},
    // Filters and texts of the file dialogs of the dialogs and windows (Qt's ";;" form).
    {61327, "文本文件和Vexal 终端文件(*.txt *.vxt);;所有文件(*)"},
    {61328, "文本文件(*.txt)"},
    {61329, "Vexal批处理记录文件(*.vbat)"},
    {61330, "图片文件 (*.*)"},
    {61331, "保存路径"},
    {61332, "文件名忽略"},
    {61333, "任意文件 (*.*)"},
    // The questions, refusals and file-dialog texts of the dialogs and windows.
    {61400, "真的不回答这条信息吗?"},
    {61401, "确认"},
    {61402, "历史纪录"},
    {61403, "不能打开消息纪录文件! 可能是您没有启用“记录消息”功能，或者是文件错误。"},
    {61404, "历史纪录文件所属错误!"},
    {61405, "过滤器"},
    {61406, "真的要清除当前所有过滤器并恢复默认设置吗？"},
    {61407, "现在不是发表文章状态，强行粘贴会带来危险\n继续吗？"},
    {61408, "你真的想放弃当前编辑的文章吗？"},
    {61409, "文件大于64K,请采用其他方式处理"},
    {61410, "图片文件(*.jpg *.gif *.bmp *.png);;所有文件(*)"},
    {61411, "请输入一个介于 1 和 999 之间的整数。"},
    {61412, "请填写用户名！"},
    {61413, "请填写密码！"},
    {61414, "请选择要上传的本地文件！"},
    {61415, "标题最多 %1 个字符"},
    {61416, "上传附件 >>"},
    {61417, "上传附件 <<"},
    {61418, "上传(&U)"},
    {61419, "停止(&T)"},
    {61420, "就绪"},
    {61421, "执行批处理"},
    {61422, "请输入一个介于 %1 和 %2 之间的整数。"},
    {61423, "请输入一个整数。"},
    {61424, "无法写入文件 %1"},
    {61425, "下载文章"},
    {61426, "好象停了？要停止下载吗？(停止后可以尝试用按行拷贝重新下载该文章)"},
    {61427, "HTML文件(*.htm)"},
    {61428, "下载中断"},
    {61429, "下载未完毕,记录断点文件以便于下次接着下载吗?"},
    {61430, "下载目录断点记录文件(*.dlv)"},
    {61431, "下载精华区断点记录文件(*.ddv)"},
    {61432, "断点续传"},
    {61433, "无法打开文件"},
    {61434, "不能粘贴长度为0的文件"},
    {61435, "文件错误"},
    {61436, "无法完整读取文件 "},
    {61437, "读取文件错误"},
    {61438, "最多只能同时打开 200 个窗口，请先关闭一些窗口。"},
    {61439, "还有窗口连线中.\n真的退出吗?"},
    {61440, "关闭程序"},
    {61441, "不能打开别人的纪录!"},
    {61442, "指定的IP数据库文件不存在！请在系统选项中进行设置。"},
    {61443, "打开文件%1出错!"},
    {61444, "无法进入程序数据目录。"},
    {61445, " [离开]"},
    {61446, "当前不是编辑状态，真的粘贴大量文本吗？\n强制粘贴可能会带来不可预料的后果。"},
    // The address book's import and export.
    {61447, "地址簿"},
    {61448, "Vexal地址本(*.bok);;所有文件(*)"},
    {61449, "Vexal地址本(*.bok *.bok.example);;所有文件(*)"},
    {61450, "导入地址簿"},
    {61451, "不能导入 %1：\n%2\n地址簿未作改动。"},
    {61452, "导入了 %1 个站点。"},
    {61453, "\n%1 个站点与地址簿中的站点同名，没有导入。"},
    {61454, "地址簿中没有可导出的站点。"},
    {61455, "导出地址簿"},
    {61456, "%1 个站点已导出到 %2。"},
    {61457, "指定的地址簿文件或路径未找到。"},
    {61458, "打开地址簿文件失败。"},
    {61459, "文件末尾有 %1 字节不是完整的站点记录，文件不完整（可能只复制了一部分）。"},
    {61460, "文件中没有站点。"},
    {61461, "文件中有 %1 个站点，一次最多导入 %2 个。"},
    {61462, "读取地址簿文件失败。"},
    {61463, "地址簿文件是空的（0 字节），没有文件头，其中没有站点。"},
    {61464, "地址本版本不兼容!"},
    {61465, "地址簿文件只有 %1 字节，文件头不完整（应为 200 字节），其中没有站点。"},
    {61466,
     "地址簿文件末尾有 %1 字节不是完整的站点记录，已忽略；其余 %2 个站点已读入，文件未作改动。"},
    {61467, "批处理记录文件不完整"},
    {61468, "%1：%2"},
    // Why a download cannot go on.
    {61469, "断点文件不完整"},
    {61470, "断点文件没有索引页面"},
    {61471, "断点文件损坏"},
    {61472, "不能打开已下载的页面"},
    {61473, "不能打开目标文件！"},
    {61474, "与站点的连接已断开，下载已停止。"},
    {61490, "屏幕一直不是下载等待的页面，按键也不能改变它，下载已停止。"},
    {61491, "文章超过 %1 MB，下载已停止；已下载的部分可以保存。"},
    // The address book's hints, complaints and questions.
    {61475, "主机地址太长：最多 %1 个字节。"},
    {61476, "填写站点信息后请注意保存"},
    {61477, "请为站点取名字"},
    {61478, "真的要删除(无法恢复)?"},
    {61479, "真的要删除多个站点(无法恢复)?"},
    {61480, "是否真的要抹平现有次序(无法恢复)?"},
    // A download that cannot write its pages.
    {61495, "无法写入文件 %1：%2。下载已停止，索引中只列出已完整写入的页面。"},
    // An attachment upload's progress and failure lines.
    {61500, "上传进度：%1%"},
    {61501, "接收服务器响应..."},
    {61502, "上传文件失败：%1"},
    {61503, "未知错误"},
    {61504, "成功删除文件 %1"},
    {61505, "查询服务器状态失败！error code = %1"},
    {61506, "开始登录..."},
    {61507, "打开请求失败！error code = %1"},
    {61508, "发送请求失败！error code = %1"},
    {61509, "连接青石书院失败！error code = %1"},
    {61510, "用户名或密码错误？"},
    {61511, "登录成功"},
    {61512, "开始上传文件 %1 ..."},
    {61513, "打开本地文件 %1 失败！error code = %2"},
    {61514, "发送文件上传请求失败！error code = %1"},
    {61515, "向服务器上传数据失败！error code = %1"},
    {61516, "结束向服务器的请求失败！error code = %1"},
    {61517, "获取最终生成的链接..."},
    {61518, "向服务器发送请求失败！error code = %1"},
    {61519, "上传文件 %1 成功！"},
    {61520, "文件链接为："},
    {61521, "开始删除文件 %1 ..."},
    {61522, "发送删除请求失败！error code = %1"},
    {61523, "开始注销登录..."},
    {61524, "打开注销请求失败！error code = %1"},
    {61525, "发送注销请求失败！error code = %1"},
    {61526, "成功注销！"},
    {61527, "打不开青石书院！"},
    {61528, "开始连接..."},
    {61529, "无效的青石书院地址，请与作者联系！"},
    // What went wrong where the program would otherwise carry on without a word.
    {61900, "主机密钥未能保存到 user/sshhostkeys，下次连接时会再次询问："},
    {61901, "繁简转换无法启用，本站文字按原样显示："},
    {61902, " 证书无效"},
    // The tip's heading and the frame's word after the options are read again.
    {108, "你知道吗..."},
    {61540, "配置已更新"},
    // The key editor's names of the commands that are in no menu.
    {61541, "搜索框"},
    {61542, "发表文章"},
    {61543, "回复文章"},
    {61544, "写完发表"},
    {61545, "透明度减"},
    {61546, "透明度加"},
    {61547, "文件(F)/最爱站点"},
    {61548, "切换到子窗口"},
    // The labels of the chat tool's shipped actions ("vexal.vsf").
    {61550, "问好"},
    {61551, "微笑"},
    {61552, "拥抱"},
    {61553, "悄悄话"},
    {61554, "广播"},
    {61555, "挥手告别"},
    {61556, "谁在这里"},
};

struct StringTable {
    std::mutex lock;
    std::map<int, std::string> gbk;
    std::function<std::string(int)> packLookup;
    bool filled = false;

    void Fill() {
        if (filled) return;
        filled = true;
        for (const BuiltinText& t : kBuiltinStrings) gbk.emplace(t.id, Utf8ToGbk(t.utf8));
    }
};

StringTable& Strings() {
    static StringTable table;
    return table;
}

std::string ExpandLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out.push_back('\n');
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace

void AddBuiltinString(int id, std::string_view utf8Text) {
    StringTable& t = Strings();
    std::lock_guard<std::mutex> guard(t.lock);
    t.Fill();
    t.gbk[id] = Utf8ToGbk(utf8Text);
}

std::string BuiltinString(int id) {
    StringTable& t = Strings();
    std::lock_guard<std::mutex> guard(t.lock);
    t.Fill();
    auto it = t.gbk.find(id);
    return it == t.gbk.end() ? std::string() : it->second;
}

std::vector<int> BuiltinStringIds() {
    StringTable& t = Strings();
    std::lock_guard<std::mutex> guard(t.lock);
    t.Fill();
    std::vector<int> ids;
    ids.reserve(t.gbk.size());
    for (const auto& entry : t.gbk) ids.push_back(entry.first);
    return ids;
}

void SetLanguageStringLookup(std::function<std::string(int id)> lookup) {
    StringTable& t = Strings();
    std::lock_guard<std::mutex> guard(t.lock);
    t.packLookup = std::move(lookup);
}

std::string LoadLangString(int id) {
    std::function<std::string(int)> lookup;
    {
        StringTable& t = Strings();
        std::lock_guard<std::mutex> guard(t.lock);
        lookup = t.packLookup;
    }
    if (lookup) {
        std::string packed = lookup(id);
        if (packed.size() > 199) packed.resize(199);
        if (!packed.empty()) return ExpandLineBreaks(packed);
    }
    return BuiltinString(id);
}

QString LoadLangQString(int id) { return GbkToQString(LoadLangString(id)); }

std::string LoadLangUtf8(int id) { return GbkToUtf8(LoadLangString(id)); }
