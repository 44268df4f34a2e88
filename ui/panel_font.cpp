/*
 * Starts from a sans serif font and replaces its family only when the file at the path registers
 * and yields one.
 */
#include "ui/panel_font.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace zuv {

namespace {
constexpr int PanelFontPixels = 11;
}

QFont LoadPanelFont(const QString& Path)
{
    QFont Font;
    Font.setStyleHint(QFont::SansSerif);
    Font.setFamily(QStringLiteral("Sans Serif"));
    if (QFileInfo(Path).isReadable()) {
        // A readable file may still hold no usable font: the id is then -1 and the fallback family
        // stays.
        const int Id = QFontDatabase::addApplicationFont(Path);
        if (Id != -1) {
            const QStringList Families = QFontDatabase::applicationFontFamilies(Id);
            if (!Families.isEmpty())
                Font.setFamily(Families.front());
        }
    }
    Font.setPixelSize(PanelFontPixels);
    return Font;
}

} // namespace zuv
