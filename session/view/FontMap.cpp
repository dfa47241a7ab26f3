/*
 * Turns a stored face name into a family that Qt reports as installed. MappedTargets looks the
 * name up in a fixed table, and FontCandidates keeps the targets that are installed, in the
 * table's order. ResolveFontFace takes the first of them and otherwise falls back step by step,
 * while FontFaceAvailable goes through the same table but only answers yes or no, without the
 * fallbacks.
 */
#include "session/view/FontMap.h"

#include <QFontDatabase>

namespace {

struct FaceMapping {
    const char* stored;
    const char* targets;  // ";"-separated, best first
};

// The Song faces a terminal uses are fixed-pitch (half-width Latin, full-width Han), so they map
// to the fixed-pitch CJK faces first; Hei maps to the sans faces, Kai (which has no installed
// face of its own) to the serif one; fixed-pitch Western faces take the monospace faces.
constexpr FaceMapping kMappings[] = {
    {"SimSun", "Noto Sans Mono CJK SC;WenQuanYi Zen Hei Mono;Noto Serif CJK SC"},
    {"NSimSun", "Noto Sans Mono CJK SC;WenQuanYi Zen Hei Mono;Noto Serif CJK SC"},
    {"宋体", "Noto Sans Mono CJK SC;WenQuanYi Zen Hei Mono;Noto Serif CJK SC"},
    {"新宋体", "Noto Sans Mono CJK SC;WenQuanYi Zen Hei Mono;Noto Serif CJK SC"},
    {"SimHei", "WenQuanYi Zen Hei;Noto Sans CJK SC;Noto Sans Mono CJK SC"},
    {"黑体", "WenQuanYi Zen Hei;Noto Sans CJK SC;Noto Sans Mono CJK SC"},
    {"Kaiti_GB2312", "Noto Serif CJK SC;WenQuanYi Zen Hei"},
    {"KaiTi", "Noto Serif CJK SC;WenQuanYi Zen Hei"},
    {"楷体_GB2312", "Noto Serif CJK SC;WenQuanYi Zen Hei"},
    {"FangSong_GB2312", "Noto Serif CJK SC;WenQuanYi Zen Hei"},
    {"MingLiu", "Noto Serif CJK TC;Noto Sans Mono CJK TC;WenQuanYi Zen Hei Mono"},
    {"PMingLiu", "Noto Serif CJK TC;Noto Sans Mono CJK TC;WenQuanYi Zen Hei Mono"},
    {"细明体", "Noto Serif CJK TC;Noto Sans Mono CJK TC;WenQuanYi Zen Hei Mono"},
    {"Microsoft YaHei", "Noto Sans CJK SC;WenQuanYi Zen Hei"},
    {"Fixedsys", "WenQuanYi Zen Hei Mono;Noto Sans Mono CJK SC;DejaVu Sans Mono"},
    {"Terminal", "WenQuanYi Zen Hei Mono;DejaVu Sans Mono"},
    {"Courier New", "DejaVu Sans Mono;Noto Sans Mono CJK SC"},
    {"Courier", "DejaVu Sans Mono;Noto Sans Mono CJK SC"},
    {"Lucida Console", "DejaVu Sans Mono"},
    {"Consolas", "DejaVu Sans Mono"},
    {"Arial", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Verdana", "DejaVu Sans"},
    {"Times New Roman", "DejaVu Serif"},
};

// Tried in this order when a stored face yields no candidate; the names are plain ASCII, which is
// why fromLatin1 is enough for them.
constexpr const char* kLastResort[] = {"WenQuanYi Zen Hei Mono", "Noto Sans Mono CJK SC",
                                       "WenQuanYi Zen Hei", "Noto Sans CJK SC"};

bool Installed(const QString& family) {
    return !family.isEmpty() && QFontDatabase::hasFamily(family);
}

// Compares the whole name without regard to case, so "simsun" finds the "SimSun" row but "SimSun
// Bold" finds none. The result is empty when no row matches.
QStringList MappedTargets(const QString& stored) {
    for (const auto& m : kMappings)
        if (stored.compare(QString::fromUtf8(m.stored), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(m.targets).split(';');
    return {};
}

}  // namespace

QStringList FontCandidates(const QString& storedFace) {
    QStringList out;
    const QString face = storedFace.trimmed();
    for (const QString& t : MappedTargets(face))
        if (Installed(t)) out << t;
    // The stored face itself counts only when none of its targets is installed: "Courier New"
    // gives "DejaVu Sans Mono" where that is present, even if Courier New is installed too.
    if (out.isEmpty() && Installed(face)) out << face;
    return out;
}

QString ResolveFontFace(const QString& storedFace) {
    const QStringList c = FontCandidates(storedFace);
    if (!c.isEmpty()) return c.front();
    for (const char* f : kLastResort)
        if (Installed(QString::fromLatin1(f))) return QString::fromLatin1(f);
    // Reached when the last-resort faces are missing too; the system's fixed-pitch font then
    // stands in.
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

bool FontFaceAvailable(const QString& storedFace, FontScript script) {
    const QString face = storedFace.trimmed();
    if (face.isEmpty()) return false;
    for (const QString& t : MappedTargets(face))
        if (Installed(t)) return true;
    // From here on the name has no installed target, so the family itself must be installed and,
    // unless the script is Any, list that writing system. Mapped targets were accepted above
    // without a script check.
    if (!Installed(face)) return false;
    if (script == FontScript::Any) return true;
    const auto ws = QFontDatabase::writingSystems(face);
    return ws.contains(script == FontScript::SimplifiedChinese ? QFontDatabase::SimplifiedChinese
                                                               : QFontDatabase::TraditionalChinese);
}
