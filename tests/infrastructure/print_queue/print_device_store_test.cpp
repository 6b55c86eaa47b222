/*
 * Runs the printing repository's device, route and design profile operations against a real store
 * and checks list order, refusals, row replacement and whether a document kind can be printed at
 * all. Each test seeds rows through the fixture's helpers and reads them back through the
 * repository, so what is compared has been through the database. Refusals are compared by their
 * exact Turkish text, which ties each one to the rule that caused it. The last test runs many
 * cases on one database and therefore clears the rows it depends on before each case.
 */
#include "print_store_fixture.h"

namespace korvane {
namespace {

using test::PrintStoreTest;

// Keeps the order of the list it is given, so comparing the result checks the sort order and a
// failure prints ids only.
QStringList deviceIds(const QList<PrinterDeviceProfile> &devices)
{
    QStringList ids;
    for (const auto &device : devices)
        ids << device.id;
    return ids;
}

TEST_F(PrintStoreTest, DevicesListEnabledFirstThenByNameIgnoringCase)
{
    // Saved in the order b, A, a. The disabled "A" must come last, although by name alone it would
    // stand before "b".
    addDevice(QStringLiteral("b"), PrinterLanguage::escPos, true);
    addDevice(QStringLiteral("A"), PrinterLanguage::escPos, false);
    addDevice(QStringLiteral("a"), PrinterLanguage::escPos, true);
    EXPECT_EQ(deviceIds(repo.getDevices()), (QStringList { "a", "b", "A" }));

    // Saving a known id replaces the whole row.
    PrinterDeviceProfile edited = *repo.getDevice(QStringLiteral("b"));
    edited.name = QStringLiteral("Mutfak");
    edited.lastTestSucceeded = false;
    repo.saveDevice(edited);
    // Compares the whole record, so a field lost on the way in or out fails here as well as a
    // wrong name.
    EXPECT_EQ(*repo.getDevice(QStringLiteral("b")), edited);
    EXPECT_FALSE(repo.getDevice(QStringLiteral("missing")).has_value());
}

TEST_F(PrintStoreTest, SaveRouteRefusesWhatCannotPrintTheKind)
{
    // One enabled device of each language and one disabled one. The productLabel route saved next
    // must survive every refusal below.
    addDevice(QStringLiteral("receipt"), PrinterLanguage::escPos);
    addDevice(QStringLiteral("label"), PrinterLanguage::tspl);
    addDevice(QStringLiteral("off"), PrinterLanguage::tspl, false);
    routeTo(PrintDocumentKind::productLabel,
            QStringLiteral("label"),
            QStringLiteral("product-label-default-v1"));

    struct Case
    {
        PrintDocumentKind kind;
        const char *device;
        const char *profile;
        QString message;
    };
    const Case cases[] = {
        { PrintDocumentKind::productLabel,
          "receipt",
          "product-label-default-v1",
          QStringLiteral("productLabel işi escPos cihazına yönlendirilemez.") },
        { PrintDocumentKind::receipt,
          "label",
          "receipt-default-v1",
          QStringLiteral("receipt işi tspl cihazına yönlendirilemez.") },
        // A disabled device is refused before its language is looked at.
        { PrintDocumentKind::receipt,
          "off",
          "receipt-default-v1",
          QStringLiteral("Rota için etkin bir yazıcı seçilmelidir.") },
        { PrintDocumentKind::productLabel,
          "nobody",
          "product-label-default-v1",
          QStringLiteral("Rota için etkin bir yazıcı seçilmelidir.") },
        { PrintDocumentKind::productLabel,
          "label",
          "order-label-default-v1",
          QStringLiteral("Rota ile aynı türde bir tasarım profili seçilmelidir.") },
    };
    for (const Case &c : cases) {
        try {
            routeTo(c.kind, QString::fromLatin1(c.device), QString::fromLatin1(c.profile));
            // Reached only when the route was accepted. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.device << " / " << c.profile;
        } catch (const PrintingConfigurationException &error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // The old route is untouched and no receipt route appeared.
    EXPECT_EQ(repo.getRoute(PrintDocumentKind::productLabel)->deviceId, "label");
    // The refused receipt cases must not leave a half-saved route behind.
    EXPECT_FALSE(repo.getRoute(PrintDocumentKind::receipt).has_value());

    // A new route of the kind replaces the old one.
    addDevice(QStringLiteral("label2"), PrinterLanguage::tspl);
    routeTo(PrintDocumentKind::productLabel,
            QStringLiteral("label2"),
            QStringLiteral("product-label-default-v1"));
    EXPECT_EQ(repo.getRoute(PrintDocumentKind::productLabel)->deviceId, "label2");
    // A count of one shows that the new route took the place of the old one. Reading the route
    // back could not tell that from a second row for the same kind.
    EXPECT_EQ(count(QStringLiteral("printer_routes")), 1);
}

TEST_F(PrintStoreTest, DeleteDeviceRefusedWhileRoutedAndKeepsJobs)
{
    // The refusal below needs a route on "kasa", and this line's helpers have to leave one, since
    // the test itself saves none before it.
    const auto job = queueJob(addDevice(QStringLiteral("kasa")).id);
    EXPECT_THROW(
            {
                try {
                    repo.deleteDevice(QStringLiteral("kasa"));
                } catch (const PrintingConfigurationException &error) {
                    EXPECT_EQ(error.message(),
                              "Aktif bir yazdırma rotasında kullanılan cihaz silinemez.");
                    // Rethrown so that the surrounding EXPECT_THROW still sees the exception. The
                    // inner catch is there only to check the message.
                    throw;
                }
            },
            PrintingConfigurationException);
    EXPECT_TRUE(repo.getDevice(QStringLiteral("kasa")).has_value());

    addDevice(QStringLiteral("yeni"));
    // Pointing the receipt route at "yeni" frees "kasa", so the same delete that was refused above
    // now goes through.
    routeTo(PrintDocumentKind::receipt,
            QStringLiteral("yeni"),
            QStringLiteral("receipt-default-v1"));
    repo.deleteDevice(QStringLiteral("kasa"));
    EXPECT_FALSE(repo.getDevice(QStringLiteral("kasa")).has_value());
    // The job outlives its device: deleting a printer must not erase the print history.
    EXPECT_TRUE(repo.getJob(job.id).has_value());
}

TEST_F(PrintStoreTest, DesignProfilesDefaultFirstThenByName)
{
    // The names decide the order after the default profile. Compared byte by byte "Büyük" would
    // precede "alt fiş", because capital letters sort first, so the expected order also shows that
    // case is ignored.
    addProfile(QStringLiteral("alt"), QStringLiteral("alt fiş"));
    addProfile(QStringLiteral("b"), QStringLiteral("Büyük"));
    QStringList ids;
    for (const auto &profile : repo.getDesignProfiles(PrintDocumentKind::receipt))
        ids << profile.id;
    EXPECT_EQ(ids, (QStringList { "receipt-default-v1", "alt", "b" }));
    // The two profiles added above are receipt profiles and must not show up under another kind.
    EXPECT_EQ(repo.getDesignProfiles(PrintDocumentKind::orderLabel).size(), 1);
}

TEST_F(PrintStoreTest, UsableDeviceChecksRouteDevicesThenSettings)
{
    struct Case
    {
        const char *name;
        std::function<void(PrintStoreTest &)> setUp;
        PrintDocumentKind kind;
        bool usable;
    };
    // Builds a setup step from the assignment part of an UPDATE. The returned lambda keeps only
    // the pointer, which stays valid because every caller passes a string literal.
    const auto settings = [](const char *assignments) {
        return [assignments](PrintStoreTest &t) {
            t.shared->execute(QStringLiteral("UPDATE settings SET ") + QLatin1String(assignments));
        };
    };
    // The first cases have no device rows, so the answer comes from the settings alone. An address
    // of spaces counts as no printer, and a label printer counts only while its enabled flag is 1.
    const Case cases[] = {
        { "nothing", [](PrintStoreTest &) {}, PrintDocumentKind::receipt, false },
        { "blank ip", settings("printer_ip = '   '"), PrintDocumentKind::receipt, false },
        { "printer name", settings("printer_name = 'POS-80'"), PrintDocumentKind::receipt, true },
        { "label printer off",
          settings("label_printer_name = 'TSC', label_printer_enabled = 0"),
          PrintDocumentKind::orderLabel,
          false },
        { "label printer on",
          settings("label_printer_ip = '10.0.0.9', label_printer_enabled = 1"),
          PrintDocumentKind::orderLabel,
          true },
        { "receipt printer does not make labels",
          settings("printer_name = 'POS-80'"),
          PrintDocumentKind::productLabel,
          false },
        { "routed device disabled, another of the language enabled",
          [](PrintStoreTest &t) {
              t.addDevice(QStringLiteral("r"));
              t.routeTo(PrintDocumentKind::receipt,
                        QStringLiteral("r"),
                        QStringLiteral("receipt-default-v1"));
              // The device is disabled after the route is saved, because a route to a disabled
              // device would be refused. The route then points at an unusable device, and "other"
              // has to make the kind usable.
              PrinterDeviceProfile off = *t.repo.getDevice(QStringLiteral("r"));
              off.enabled = false;
              t.repo.saveDevice(off);
              t.addDevice(QStringLiteral("other"));
          },
          PrintDocumentKind::receipt,
          true },
        { "only a device of the other language",
          [](PrintStoreTest &t) { t.addDevice(QStringLiteral("tsc"), PrinterLanguage::tspl); },
          PrintDocumentKind::receipt,
          false },
        { "unreadable device row counts as usable",
          [](PrintStoreTest &t) {
              // A readable tspl device does not serve receipts, as the case before shows, so the
              // expected true can come only from the row being unreadable. The text '[1]' is valid
              // JSON but an array, not an object.
              t.addDevice(QStringLiteral("bad"), PrinterLanguage::tspl);
              t.shared->execute(
                      QStringLiteral("UPDATE printer_devices SET transport_config_json = '[1]'"));
          },
          PrintDocumentKind::receipt,
          true },
    };
    for (const Case &c : cases) {
        // All cases share one database, so each starts without routes, devices or printer
        // settings. Otherwise the enabled label printer of one case would still be set in the
        // next.
        gateway.execute(QStringLiteral("DELETE FROM printer_routes"));
        gateway.execute(QStringLiteral("DELETE FROM printer_devices"));
        gateway.execute(QStringLiteral(
                "UPDATE settings SET printer_name = NULL, printer_ip = NULL, "
                "label_printer_name = NULL, label_printer_ip = NULL, label_printer_enabled = 0"));
        c.setUp(*this);
        EXPECT_EQ(repo.hasUsableDevice(c.kind), c.usable) << c.name;
    }
}

} // namespace
} // namespace korvane
