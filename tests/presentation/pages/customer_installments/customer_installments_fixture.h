#pragma once

#include "fixtures/legacy_fixture.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/database/gateway/local_database.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "platform/clock/clock.h"
#include "platform/container/container.h"
#include "platform/json/json.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/shell/recording_link_opener.h"
#include "presentation/widgets/app_notification_host.h"
#include "providers/app/database_providers.h"
#include "providers/app/link_opener_providers.h"
#include "providers/app/preferences_providers.h"
#include "providers/auth/audit_providers.h"
#include "providers/customers/installment_providers.h"
#include "providers/printing/printing_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/recording_receipt_queue.h"
#include "support/signed_in_user.h"
#include "support/test_support.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace korvane::test {

// A shop file written by the fixture builder (real schema, real ledger triggers) with one
// customer, the state holders over it in a container of the test's own, a recording link
// opener, a clock pinned to 10 March 2026 and a window with the notification strip to open
// dialogs over.
// Until a test lets it accept, the queue refuses every receipt as a workstation without a
// printer route does.
inline std::shared_ptr<RecordingReceiptQueue> refusingReceiptQueue()
{
    auto queue = std::make_shared<RecordingReceiptQueue>();
    queue->refuse = true;
    return queue;
}

class CustomerInstallmentsTest : public ::testing::Test
{
protected:
    static inline const QString kCustomer = QStringLiteral("cust-1");

    void SetUp() override
    {
        writeFreshDatabase(m_path);
        database = std::make_shared<LegacyDatabase>(m_path);
        gateway = std::make_shared<DbGatewayImpl>(*database);
        Json row = Json::object();
        row["id"] = kCustomer;
        row["name"] = "Ayşe Yılmaz";
        row["phone"] = "+905321234567";
        row["created_at"] = "2026-03-01T09:00:00.000";
        row["updated_at"] = "2026-03-01T09:00:00.000";
        gateway->insert(QStringLiteral("customers"), row);

        const auto nobody = [] {
            return std::optional<AuditActor>();
        };
        box = std::make_unique<Container>(std::vector {
                databaseProvider.overrideWithValue(database),
                sharedPreferencesProvider.overrideWithValue(
                        std::make_shared<InMemoryPreferences>()),
                auditServiceProvider.overrideWithValue(std::make_shared<AuditService>(
                        std::make_shared<SqliteAuditRepository>(gateway),
                        nobody,
                        QStringLiteral("kasa-1"))),
                auditLogServiceProvider.overrideWithValue(
                        std::make_shared<AuditLogService>(gateway, nobody)),
                syncTriggerProvider.overrideWithValue(
                        std::make_shared<SyncTrigger>([this] { ++syncRequests; })),
                linkOpenerProvider.overrideWithValue(links),
                printingApplicationServiceProvider.overrideWithValue(receipts),
                test::signedInAs(UserRole::cashier),
        });
        screen = new QWidget;
        screen->setObjectName(QStringLiteral("customerScreen"));
        screen->setStyleSheet(QStringLiteral("#customerScreen { background: #F5F7F5; }"));
        auto *column = new QVBoxLayout(screen);
        column->setContentsMargins(16, 16, 16, 16);
        window = std::make_unique<AppNotificationHost>(screen);
    }

    void TearDown() override
    {
        window.reset();
        box.reset();
        processEvents();
    }

    CustomerEntity customer()
    {
        return CustomerEntity::fromMap(
                gateway->rawQuery(QStringLiteral("SELECT * FROM customers WHERE id = ?"),
                                  { kCustomer })
                        .at(0));
    }

    std::shared_ptr<InstallmentsNotifier> installments()
    {
        return box->read(installmentsControllerProvider);
    }

    void showWindow(QSize size = QSize(1366, 768))
    {
        window->resize(size);
        window->show();
        processEvents();
    }

    QStringList notices() const
    {
        QStringList texts;
        if (window->shown())
            texts << window->shown()->text;
        for (const AppNotification &n : window->waiting())
            texts << n.text;
        return texts;
    }

    template<class W>
    W *waitForChild(QWidget *parent = nullptr)
    {
        // A closed one may linger until its deferred deletion; the shown one is wanted.
        W *found = nullptr;
        waitUntil([&] {
            for (W *candidate : (parent ? parent : window.get())->template findChildren<W *>())
                if (candidate->isVisible())
                    found = candidate;
            return found != nullptr;
        });
        return found;
    }

    // Gone, or on its way out (an overlay is deleted on a later turn of the loop).
    static bool closed(const QPointer<QWidget> &dialog) { return !dialog || !dialog->isVisible(); }

    static QPushButton *button(QWidget *in, const char *name)
    {
        return in->findChild<QPushButton *>(QString::fromLatin1(name));
    }
    static QString text(QWidget *in, const char *name)
    {
        auto *label = in->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }

    Rows rows(const char *sql) { return gateway->rawQuery(QString::fromUtf8(sql), { kCustomer }); }
    // The rows of a query on the customer, each as its values joined by blanks; reals always
    // with a decimal ("300.0"), so 300 and 300.01 read apart.
    QStringList rowsOfText(const char *sql)
    {
        QStringList lines;
        for (const Json &row : rows(sql)) {
            QStringList values;
            for (const auto &[key, value] : row.items()) {
                Q_UNUSED(key);
                if (value.is_null())
                    values << QStringLiteral("<null>");
                else if (value.is_number_float()) {
                    QString number = QString::number(value.get<double>(), 'g', 15);
                    if (!number.contains(u'.') && !number.contains(u'e'))
                        number += QStringLiteral(".0");
                    values << number;
                } else if (value.is_number())
                    values << QString::number(value.get<qint64>());
                else
                    values << value.get<QString>();
            }
            lines << values.join(u' ');
        }
        return lines;
    }

    double balance()
    {
        return gateway->rawQuery(QStringLiteral("SELECT balance FROM customers WHERE id = ?"),
                                 { kCustomer })
                .at(0)["balance"]
                .get<double>();
    }

    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    ScopedClock pinned { clock };
    TempDir m_dir;
    QString m_path = m_dir.filePath(QStringLiteral("korvane_pos.db"));
    std::shared_ptr<LegacyDatabase> database;
    std::shared_ptr<DbGatewayImpl> gateway;
    std::shared_ptr<RecordingLinkOpener> links = std::make_shared<RecordingLinkOpener>();
    std::shared_ptr<RecordingReceiptQueue> receipts = refusingReceiptQueue();
    std::unique_ptr<Container> box;
    QWidget *screen = nullptr;
    std::unique_ptr<AppNotificationHost> window;
    int syncRequests = 0;
};

} // namespace korvane::test
