#pragma once
// The face of the panel's windows: Tahoma at 11 pixels (8 points at 96 pixels per inch) when
// the free Tahoma of the wine fonts is installed, the system's sans serif otherwise.

#include <QFont>
#include <QString>

namespace zuv {

// Where the free Tahoma lives on Debian (a folder that fontconfig does not scan).
inline constexpr const char* TahomaPath = "/usr/share/wine/fonts/tahoma.ttf";

// Registers the Tahoma at Path with the application (QGuiApplication must exist) and returns
// the panel's font. When the file is missing or unreadable the system's sans serif at the same
// pixel size is returned instead; never fails.
QFont LoadPanelFont(const QString& Path = QString::fromLatin1(TahomaPath));

} // namespace zuv
