#pragma once

#include "infrastructure/day_report/day_report_fixture.h"

#include "infrastructure/network/api_client.h"
#include "infrastructure/notifications/whatsapp_notification_outbox.h"
#include "infrastructure/repositories/sqlite_printing_repository.h"
#include "platform/clock/clock.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/shell/recording_file_sharer.h"
#include "presentation/pages/reports/end_of_day_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/app/preferences_providers.h"
#include "providers/notifications/debt_reminder_providers.h"
#include "providers/reports/report_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/cloud_double_process.h"
#include "support/cloud_owner_sign_in.h"
#include "support/printer_sink_process.h"
#include "support/receipt_print_support.h"
#include "support/widget_screenshot.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace korvane::test {

// The screen over a real day file, in a window with the notification strip, on a clock pinned
// to the evening of the reported day; shares are recorded.
class EndOfDayScreenTest : public DayReportTest
{
protected:
    void SetUp() override
    {
        DayReportTest::SetUp();
        host.resize(1366, 768);
    }

    EndOfDayPage *open()
    {
        auto *page = new EndOfDayPage(box);
        host.setChild(page);
        return page;
    }

    static bool loaded(EndOfDayPage *page)
    {
        return waitUntil([page] { return page->shownReport().has_value(); }, 10000);
    }

    // Every notice shown or waiting, in order.
    QStringList notices() const { return notificationTexts(host); }

    bool noticed(const QString &text) { return noticedOn(host, text); }

    // Whether any label of `root` shows `text` as part of its own.
    static bool shows(QWidget *root, const QString &text)
    {
        for (const QLabel *label : root->findChildren<QLabel *>())
            if (label->isVisibleTo(root) && label->text().contains(text))
                return true;
        return false;
    }

    // The text of `root`'s label named `name`; empty when there is none.
    static QString labelText(QWidget *root, const QString &name)
    {
        auto *label = root->findChild<QLabel *>(name);
        return label ? label->text() : QString();
    }

    // Sends the shop's receipts to the raw printer at `port`.
    void routeReceiptsTo(quint16 port) { routeReceiptsToPort(printers, port, clock->now()); }

    // A job's bytes as the decoder reads them; the picture is kept as `name`.png.
    static QString decoded(const QByteArray &bytes, const QString &name)
    {
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("job.bin")));
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        file.close();
        return PrinterSinkProcess::decode(
                file.fileName(), QDir(screenshotDir()).filePath(name + QStringLiteral(".png")));
    }

    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(kDay, QTime(18, 0)));
    ScopedClock scopedClock { clock };
    std::shared_ptr<RecordingFileSharer> sharer = std::make_shared<RecordingFileSharer>();
    Container box {
        { ownDatabase(),
          fileSharerProvider.overrideWithValue(sharer),
          sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
          syncTriggerProvider.overrideWithValue(std::make_shared<SyncTrigger>([] {})) }
    };
    AppNotificationHost host;
    std::shared_ptr<DbGateway> shared = std::make_shared<DbGatewayImpl>(database);
    SqlitePrintingRepository printers { shared };
};

// The loopback cloud with a signed-in owner, its WhatsApp channel handed to a container, and
// what the channel received.
struct EndOfDayCloud
{
    // Signs in and points `box`'s WhatsApp outbox at the cloud; false when the cloud is not up.
    bool connect(Container &box)
    {
        if (!cloud.isRunning())
            return false;
        api->setJwtToken(signUpOwner(
                cloud, "gun@example.com", "Gizli-Parola-1", "Çınar Market", "2222222222"));
        box.set(whatsappNotificationOutboxProvider,
                std::static_pointer_cast<IWhatsappNotificationOutbox>(
                        std::make_shared<WhatsappNotificationOutbox>(api)));
        return true;
    }

    Json received()
    {
        return awaitTask(control->post(QStringLiteral("/__control/received"),
                                       Json { { "path", "/api/v1/whatsapp/events" } }))
                .json()["requests"];
    }

    // The channel answers every later event with `body`.
    void answer(const Json &body)
    {
        awaitTask(control->post(QStringLiteral("/__control/script"),
                                Json { { "path", "/api/v1/whatsapp/events" },
                                       { "status", 200 },
                                       { "body", body } }));
    }

    // The Idempotency-Key header of a received call.
    static QString keyOf(const Json &call)
    {
        for (const Json &header : call["headers"])
            if (QString::fromStdString(header[0].get<std::string>()).toLower()
                == u"idempotency-key")
                return QString::fromStdString(header[1].get<std::string>());
        return {};
    }

    CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(
            cloud.baseUrl(),
            ApiClientOptions { .answerTimeout = std::chrono::milliseconds(1500),
                               .bodyInactivityTimeout = std::chrono::milliseconds(1500) });
    std::shared_ptr<ApiClient> control = std::make_shared<ApiClient>(cloud.origin());
};

} // namespace korvane::test
