#pragma once

#include "infrastructure/repositories/customers/customer_fixture.h"
#include "infrastructure/repositories/sqlite_audit_repository.h"
#include "platform/prefs/in_memory_preferences.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/country_code_picker.h"
#include "presentation/widgets/customer_duplicate_dialog.h"
#include "providers/auth/audit_providers.h"
#include "providers/customers/customer_providers.h"
#include "providers/sync/sync_trigger_providers.h"
#include "support/await_task.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace korvane::test {

// The customer screens over a real legacy database: the real customer list holders in a
// container of their own, a notification host as the window, and helpers that act as the user.
class CustomerScreenTest : public CustomerStoreTest
{
protected:
    void SetUp() override
    {
        CustomerStoreTest::SetUp();
        box = std::make_unique<Container>(customerOverrides());
    }

    void TearDown() override
    {
        window.reset();
        processEvents();
        {
            AppNotificationHost drain;
        }
        box.reset();
        CustomerStoreTest::TearDown();
    }

    // Puts `screen` into a window of `size` under the notification strip.
    void mount(QWidget *screen, QSize size)
    {
        window.reset();
        window = std::make_unique<AppNotificationHost>(screen);
        window->resize(size);
        window->show();
        processEvents();
    }

    static void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(field, text);
        else
            field->insert(text);
    }

    static void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    // The overlay of kind `T` open over the window once it has fully opened, or null.
    template<class T>
    T *openOverlay()
    {
        T *found = nullptr;
        waitUntil([&] {
            found = nullptr;
            for (T *o : window->findChildren<T *>()) {
                if (!o->isFinishing())
                    found = o;
            }
            return found && found->progress() >= 1.0;
        });
        return found;
    }

    // Waits for the duplicate question and presses the button labelled `label`.
    void answerDuplicate(const QString &label)
    {
        auto *dialog = openOverlay<CustomerDuplicateDialog>();
        ASSERT_TRUE(dialog);
        for (QPushButton *b : dialog->buttons()) {
            if (b->text() == label) {
                click(b);
                processEvents();
                return;
            }
        }
        FAIL() << "no button " << label.toStdString();
    }

    // The text of the duplicate question now open.
    QString duplicateText()
    {
        auto *dialog = openOverlay<CustomerDuplicateDialog>();
        if (!dialog)
            return {};
        return dialog->findChild<QLabel *>(QStringLiteral("duplicateTitle"))->text()
                + QLatin1Char('|')
                + dialog->findChild<QLabel *>(QStringLiteral("duplicateMessage"))->text();
    }

    // Opens the country sheet from `prefix` and taps the row of `code`.
    void chooseCountry(CountryCodePrefixWidget *prefix, const QString &code)
    {
        click(prefix);
        auto *sheet = openOverlay<BottomSheet>();
        ASSERT_TRUE(sheet);
        auto *content = qobject_cast<CountryPickerSheet *>(sheet->content());
        ASSERT_TRUE(content);
        for (CountryPickerRow *row : content->shownRows()) {
            if (row->country().code == code) {
                click(row);
                ASSERT_TRUE(waitUntil([&] { return prefix->country().code == code; }));
                processEvents();
                return;
            }
        }
        FAIL() << "no row " << code.toStdString();
    }

    QString shownNotice() const
    {
        return window && window->shown() ? window->shown()->text : QString();
    }

    // The customers written, without the walk-in row every database has.
    Rows customerRows()
    {
        return gateway.rawQuery(QStringLiteral("SELECT * FROM customers WHERE id != '' ORDER BY name"));
    }

    Json customerRow(const QString &id)
    {
        const Rows rows = gateway.rawQuery(QStringLiteral("SELECT * FROM customers WHERE id = ?"),
                                           { Json(id) });
        return rows.empty() ? Json() : rows.front();
    }

    // Every later write of a customer row fails as a full disk would.
    void failCustomerWrites()
    {
        gateway.execute(QStringLiteral(
                "CREATE TRIGGER test_fail_customer_insert BEFORE INSERT ON customers BEGIN "
                "SELECT RAISE(ABORT, 'database or disk is full'); END"));
        gateway.execute(QStringLiteral(
                "CREATE TRIGGER test_fail_customer_update BEFORE UPDATE ON customers BEGIN "
                "SELECT RAISE(ABORT, 'database or disk is full'); END"));
    }

    std::unique_ptr<Container> box;
    std::unique_ptr<AppNotificationHost> window;
};

} // namespace korvane::test
