#pragma once

#include "domain/models/customer_entity.h"
#include "domain/models/settings.h"
#include "platform/async/timer_source.h"
#include "platform/errors/app_error.h"
#include "support/printer_sink_process.h"
#include "support/test_support.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace korvane::test {

// Manual timers that remember how long each one was started for.
class RecordingTimers final : public TimerSource
{
public:
    std::unique_ptr<Handle> startSingleShot(int ms, std::function<void()> fire) override
    {
        started.append(ms);
        return manual.startSingleShot(ms, std::move(fire));
    }

    ManualTimerSource manual;
    QList<int> started;
};

// A send left running while the test moves time; its failure message once it ended.
struct DirectSend
{
    bool done = false;
    std::optional<QString> failure;
};

inline std::shared_ptr<DirectSend> startDirectSend(QCoro::Task<> task)
{
    auto outcome = std::make_shared<DirectSend>();
    [](QCoro::Task<> sending, std::shared_ptr<DirectSend> into) -> QCoro::Task<> {
        try {
            co_await std::move(sending);
        } catch (const AppError &error) {
            into->failure = error.message();
        } catch (const std::exception &error) {
            into->failure = QString::fromUtf8(error.what());
        }
        into->done = true;
    }(std::move(task), outcome);
    return outcome;
}

// Runs the send to its end, letting each pending wait of `waitMs` pass once nothing else moves
// it on (the retry pause, or a flush limit).
inline void finishDirectSend(const std::shared_ptr<DirectSend> &send, RecordingTimers &timers, int waitMs)
{
    while (!send->done) {
        waitForState([&] {
            return send->done || (timers.manual.pendingCount() > 0 && timers.started.last() == waitMs);
        });
        if (!send->done)
            timers.manual.advanceMs(waitMs);
    }
}

// A receipt printer at a sink on 127.0.0.1, everything else as a fresh settings row.
inline Settings directSettingsAt(quint16 port)
{
    Settings settings(QStringLiteral("Korvane Fındık"), QStringLiteral("0462 123 45 67"),
                      QStringLiteral("Uzun Sokak 12, Trabzon"));
    settings.printerIp = QStringLiteral("127.0.0.1");
    settings.printerPort = port;
    settings.printLogo = false;
    return settings;
}

// `pad` stands on either side of the name and the phone.
inline CustomerEntity directCustomer(double balance, const QString &pad = {})
{
    CustomerEntity customer;
    customer.name = pad + QStringLiteral("Ayşe Demir") + pad;
    customer.phone = pad + QStringLiteral("05551234567") + pad;
    customer.balance = balance;
    return customer;
}

inline QString directGoldenPath(const QString &name)
{
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR "/infrastructure/print_direct/goldens/") + name;
}

// Where the pictures of printed documents are left for a person to look at.
inline QString directPicturePath(const QString &name)
{
    QDir().mkpath(QStringLiteral("print_direct_pictures"));
    return QDir::current().filePath(QStringLiteral("print_direct_pictures/") + name);
}

inline QByteArray directReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void directWriteAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Compares ESC/POS bytes with goldens/<name>.bin and the sink's transcript of them with
// goldens/<name>.txt, and leaves the sink's picture in print_direct_pictures/<name>.png.
// KORVANE_UPDATE_GOLDENS=1 rewrites both goldens.
inline QString expectEscPosGolden(const QString &name, const QByteArray &bytes, int widthDots)
{
    const QString binPath = directPicturePath(name + QStringLiteral(".bin"));
    const QString picture = directPicturePath(name + QStringLiteral(".png"));
    directWriteAll(binPath, bytes);
    const QString transcript = PrinterSinkProcess::decode(binPath, picture, widthDots);
    EXPECT_FALSE(transcript.isEmpty()) << name.toStdString();
    const QString binGolden = directGoldenPath(name + QStringLiteral(".bin"));
    const QString textGolden = directGoldenPath(name + QStringLiteral(".txt"));
    if (qEnvironmentVariableIntValue("KORVANE_UPDATE_GOLDENS") == 1) {
        directWriteAll(binGolden, bytes);
        directWriteAll(textGolden, transcript.toUtf8());
    }
    EXPECT_TRUE(bytes == directReadAll(binGolden)) << name.toStdString() << ": bytes differ from the golden";
    EXPECT_EQ(transcript.toStdString(), QString::fromUtf8(directReadAll(textGolden)).toStdString()) << name.toStdString();
    return picture;
}

// The sink's transcript of a TSPL document, its label pictures left as
// print_direct_pictures/<name>-1.png and so on.
inline QString tsplTranscript(const QString &name, const QByteArray &bytes)
{
    const QString prefix = directPicturePath(name);
    directWriteAll(prefix + QStringLiteral(".tspl"), bytes);
    QProcess sink;
    sink.start(PrinterSinkProcess::programPath(), { QStringLiteral("decode-tspl"), prefix + QStringLiteral(".tspl"),
                                                    prefix, QStringLiteral("--dpi"), QStringLiteral("203") });
    EXPECT_TRUE(sink.waitForFinished(60000));
    EXPECT_EQ(sink.exitCode(), 0);
    return QString::fromUtf8(directReadAll(prefix + QStringLiteral(".txt")));
}

// What zbarimg reads from a picture, one "TYPE:content" per symbol. `scale` enlarges the
// picture dot for dot first, as a scanner closer to the paper would see it.
inline QStringList directScanned(const QString &picture, int scale = 1)
{
    QString scanned = picture;
    if (scale > 1) {
        const QImage image(picture);
        scanned = picture + QStringLiteral(".scaled.png");
        image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(scanned, "PNG");
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--quiet"), scanned });
    zbar.waitForFinished(30000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace korvane::test
