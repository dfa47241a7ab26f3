// Face names as sites and settings store them ("SimSun", "SimHei", "Kaiti_GB2312", "MingLiu",
// "Fixedsys", "Courier New" ...) resolved to faces installed through fontconfig. Stored names
// stay as they are; only painting uses the resolved family. Needs a QGuiApplication.
#pragma once

#include <QString>
#include <QStringList>

enum class FontScript { Any, SimplifiedChinese, TraditionalChinese };

// Installed families to try for a stored face, best first (the face itself when installed).
QStringList FontCandidates(const QString& storedFace);
// The first installed candidate, or an installed CJK face when none is.
QString ResolveFontFace(const QString& storedFace);
// Whether the stored face can be had for that script: a known mapping with an installed
// target, or an installed family of that name covering the script.
bool FontFaceAvailable(const QString& storedFace, FontScript script);
