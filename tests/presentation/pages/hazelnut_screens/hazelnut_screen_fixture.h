#pragma once

#include "infrastructure/hazelnut/hazelnut_fixture.h"

#include "config/theme/app_colors.h"
#include "domain/events/event_publisher.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/pages/hazelnut/hazelnut_form_dialog.h"
#include "presentation/pages/hazelnut/hazelnut_formats.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/confirm_dialog.h"
#include "providers/app/preferences_providers.h"
#include "providers/app/repository_providers.h"
#include "providers/hazelnut/hazelnut_providers.h"
#include "support/signed_in_user.h"
#include "support/widget_screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace korvane::test {

// The hazelnut screens over a real legacy database, inside the notification host as the shell
// shows them.
class HazelnutScreenTest : public HazelnutDatabaseTest
{
protected:
    void TearDown() override
    {
        settlePrintJobs();
        window.reset();
        processEvents();
        m_box.reset();
        HazelnutDatabaseTest::TearDown();
    }

    Container &box()
    {
        if (!m_box) {
            std::vector<ProviderOverride> overrides {
                ownDatabase(),
                sharedPreferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
                eventPublisherProvider.overrideWithValue(
                        std::shared_ptr<EventPublisher>(&m_events, [](EventPublisher *) {})),
                // A cashier records money by default; an extra override may sign in another.
                signedInAs(UserRole::cashier),
            };
            overrides.insert(overrides.end(), m_extraOverrides.begin(), m_extraOverrides.end());
            m_box = std::make_unique<Container>(std::move(overrides));
        }
        return *m_box;
    }

    // The print jobs a test queued are tried at once on a printer this machine does not have;
    // tear-down waits until each has had its first try, so none is in flight once the database
    // is gone.
    void settlePrintJobs()
    {
        const auto unsettled = [&] {
            try {
                return row::real(gateway.rawQuery(QStringLiteral(
                                         "SELECT COUNT(*) AS n FROM print_jobs WHERE attempt_count = 0 "
                                         "OR state IN ('rendering', 'sending')"))
                                         .at(0),
                                 "n");
            } catch (...) {
                return 0.0; // no print queue in this test
            }
        };
        EXPECT_TRUE(waitUntil([&] { return unsettled() == 0; }, 20000));
    }

    // Shows `screen` in the notification host at `size`.
    void mount(QWidget *screen, QSize size = { 1366, 768 })
    {
        window = std::make_unique<AppNotificationHost>(screen);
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

    // The open form named `name`, once it is shown.
    HazelnutFormDialog *form(const QString &name)
    {
        HazelnutFormDialog *found = nullptr;
        waitUntil([&] {
            found = window->findChild<HazelnutFormDialog *>(name);
            return found && found->isVisible();
        });
        return found;
    }

    bool formOpen(const QString &name)
    {
        processEvents();
        auto *f = window->findChild<HazelnutFormDialog *>(name);
        return f && f->isVisible() && !HostOverlay::containing(f)->isFinishing();
    }

    // The open notice or confirmation, once it is shown.
    ConfirmDialog *notice()
    {
        ConfirmDialog *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (ConfirmDialog *d : window->findChildren<ConfirmDialog *>())
                if (d->isVisible() && !d->isFinishing())
                    found = d;
            return found != nullptr;
        });
        return found;
    }

    static QString texts(QWidget *widget)
    {
        QStringList all;
        for (QLabel *l : widget->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                all << l->text();
        return all.join(QLatin1Char('|'));
    }

    static void type(QWidget *field, const QString &text)
    {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            line->clear();
        field->setFocus();
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(field, text);
        else if (auto *line = qobject_cast<QLineEdit *>(field))
            line->insert(text); // the test keyboard types ASCII only
        processEvents(1);
    }

    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        processEvents();
    }

    void grab(QWidget *widget, QSize size, const QString &name)
    {
        qputenv("KORVANE_SCREENSHOT_DIR", QByteArrayLiteral("/tmp/korvane-screenshots/hazelscreens"));
        grabToPng(widget, size, name);
    }

    // Added to the container's overrides when it is first made.
    std::vector<ProviderOverride> m_extraOverrides;
    EventPublisher m_events;
    std::unique_ptr<Container> m_box;
    std::unique_ptr<AppNotificationHost> window;
};

} // namespace korvane::test
