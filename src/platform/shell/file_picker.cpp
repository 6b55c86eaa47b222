#include "platform/shell/file_picker.h"

namespace korvane {

QStringList nameFilters(const QList<FileFilter> &filters)
{
    QStringList result;
    for (const FileFilter &filter : filters) {
        QStringList patterns;
        for (const QString &extension : filter.extensions)
            patterns.append(QStringLiteral("*.") + extension);
        if (patterns.isEmpty())
            patterns.append(QStringLiteral("*"));
        result.append(filter.name + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                      + QLatin1Char(')'));
    }
    return result;
}

} // namespace korvane
