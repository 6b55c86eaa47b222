/*
 * Keeps one process-wide version text and compares version texts. A lookup combines the program's
 * version and build number, stores the result and passes it to the API client, while later readers
 * get a copy of the stored text. The comparison uses none of that state: it parses both texts into
 * numbers and a build and compares those.
 */
#include "infrastructure/update/version_checker.h"

#include "config/app_info.h"
#include "infrastructure/network/api_client.h"

#include <QStringList>

#include <algorithm>

namespace korvane {
namespace {

// Returned by reference so that getAppVersion can assign through it; the initial text is fetched
// once, on the first call.
QString &rememberedVersion()
{
    static QString version = apiAppVersionText();
    return version;
}

// A decimal integer with blanks and a sign allowed around it; 0 when it is none.
qint64 versionPieceNumber(const QString &piece)
{
    // A number too large for qint64 also fails the conversion and counts as 0.
    bool ok = false;
    const qint64 value = piece.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

struct ParsedVersion
{
    QList<qint64> numbers;
    qint64 build = 0;
};

// "v1.2.3+45" gives numbers 1, 2, 3 and build 45. A suffix spoils its whole piece: "1.2.3-beta"
// gives 1, 2, 0. Empty text gives the single number 0.
ParsedVersion parseVersionText(const QString &text)
{
    QString clean = text.trimmed();
    if (clean.startsWith(QLatin1Char('v')) || clean.startsWith(QLatin1Char('V')))
        clean.remove(0, 1);
    const qsizetype plus = clean.indexOf(QLatin1Char('+'));
    const QString dotted = plus < 0 ? clean : clean.left(plus);
    ParsedVersion parsed;
    // Only the part up to a second "+" counts: "1.0+45+6" has build 45.
    if (plus >= 0)
        parsed.build = versionPieceNumber(clean.mid(plus + 1).section(QLatin1Char('+'), 0, 0));
    for (const QString &piece : dotted.split(QLatin1Char('.')))
        parsed.numbers.append(versionPieceNumber(piece));
    return parsed;
}

} // namespace

QCoro::Task<QString> VersionChecker::getAppVersion(ApiClient *apiClient)
{
    const QString version = AppInfo::version().trimmed();
    if (!version.isEmpty()) {
        rememberedVersion() = versionText(version, AppInfo::buildNumber());
        if (apiClient)
            apiClient->setAppVersion(rememberedVersion());
    }
    // A copy: QCoro moves from the lvalue it is given, which would empty the remembered text.
    QString remembered = rememberedVersion();
    co_return remembered;
}

QString VersionChecker::versionText(const QString &version, int buildNumber)
{
    return buildNumber > 0 ? version + QLatin1Char('+') + QString::number(buildNumber) : version;
}

QString VersionChecker::currentVersion()
{
    return rememberedVersion();
}

// The first differing position decides, as numbers: 1.9.9 is older than 1.10.0 because 9 < 10.
// "1.2" and "1.2.0" tie, and a full tie answers false.
bool VersionChecker::isVersionOlder(const QString &current, const QString &candidate)
{
    const ParsedVersion a = parseVersionText(current);
    const ParsedVersion b = parseVersionText(candidate);
    const qsizetype positions = std::max<qsizetype>({ a.numbers.size(), b.numbers.size(), 3 });
    for (qsizetype i = 0; i < positions; ++i) {
        const qint64 left = i < a.numbers.size() ? a.numbers[i] : 0;
        const qint64 right = i < b.numbers.size() ? b.numbers[i] : 0;
        if (left != right)
            return left < right;
    }
    return a.build < b.build;
}

} // namespace korvane
