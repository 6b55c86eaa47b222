#pragma once

#include "platform/json/json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <span>

namespace korvane::test {

// Compares `actual` line by line with the golden file at `path`, so a failure names the line that
// moved. With KORVANE_UPDATE_GOLDEN set it writes the file instead, for a change that is meant.
inline void expectGoldenLines(const QString &actual, const QString &path)
{
    QFile golden(path);
    if (qEnvironmentVariableIsSet("KORVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(golden.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        golden.write(actual.toUtf8());
        return;
    }
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << path.toStdString();
    const QStringList expected = QString::fromUtf8(golden.readAll()).split(QLatin1Char('\n'));
    const QStringList written = actual.split(QLatin1Char('\n'));
    ASSERT_EQ(written.size(), expected.size())
            << "rerun with KORVANE_UPDATE_GOLDEN=1 only where a stored form is meant to change";
    for (qsizetype i = 0; i < written.size(); ++i)
        EXPECT_EQ(written[i], expected[i]);
}

// `text` with each distinct match of `random` (ids, hashes: what differs from run to run) put as
// "<id N>", or "<hash N>" for a 64-character match, numbered in order of first appearance, so two
// runs that wrote the same rows read alike and a row pointing at another still shows which.
inline QString numberedInOrder(const QString &text, const QRegularExpression &random)
{
    QHash<QString, QString> marks;
    QString stable;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = random.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString &mark = marks[match.captured()];
        if (mark.isEmpty())
            mark = (match.capturedLength() == 64 ? QStringLiteral("<hash %1>")
                                                 : QStringLiteral("<id %1>"))
                           .arg(marks.size());
        stable += QStringView(text).mid(from, match.capturedStart() - from) + mark;
        from = match.capturedEnd();
    }
    stable += QStringView(text).mid(from);
    return stable;
}

// Lines that sweep each column of `row` in turn: "prefix.column missing" with the column taken
// out, then "prefix.column=value" for each of `values` (JSON texts), each followed by a tab and
// what `readBack` makes of that row.
template<typename ReadBack>
void addColumnSweepLines(QStringList &lines,
                         const QString &prefix,
                         const Json &row,
                         std::span<const char *const> values,
                         ReadBack readBack)
{
    for (const auto &[column, stored] : row.items()) {
        const QString label = prefix + QLatin1Char('.') + QString::fromStdString(column);
        Json without = row;
        without.erase(column);
        lines << label + QStringLiteral(" missing\t") + readBack(without);
        for (const char *value : values) {
            Json changed = row;
            changed[column] = Json::parse(value);
            lines << label + QLatin1Char('=') + QString::fromUtf8(value) + QLatin1Char('\t')
                            + readBack(changed);
        }
    }
}

} // namespace korvane::test
