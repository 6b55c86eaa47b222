#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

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

} // namespace korvane::test
