/*
 * Loads the font files found directly under the :/fonts resource folder, skips those that Qt
 * refuses, and keeps the distinct family names, so later calls return that list without loading
 * again.
 */
#include "presentation/app_fonts.h"

#include <QDirIterator>
#include <QFontDatabase>

namespace korvane {

QStringList registerEmbeddedFonts()
{
    static QStringList families;
    if (!families.isEmpty())
        return families;
    QDirIterator it(QStringLiteral(":/fonts"));
    while (it.hasNext()) {
        const int id = QFontDatabase::addApplicationFont(it.next());
        if (id < 0)
            continue;
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family))
                families.append(family);
        }
    }
    return families;
}

} // namespace korvane
