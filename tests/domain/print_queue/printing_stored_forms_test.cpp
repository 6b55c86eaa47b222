// The print tables' rows as they are stored: what toMap writes for filled and default records, and
// what fromMap makes of every column of a filled row when it is missing, null or holds a value of
// each other kind, pinned by a golden file.

#include "domain/printing/printing_models.h"
#include "platform/clock/clock.h"
#include "platform/errors/app_error.h"
#include "platform/errors/format_error.h"
#include "platform/errors/type_error.h"
#include "support/golden_lines.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The path is fixed at compile time: QStringLiteral takes only a literal, so
// KORVANE_TEST_SOURCE_DIR has to expand to a quoted string.
QString printingGoldenPath()
{
    return QStringLiteral(KORVANE_TEST_SOURCE_DIR)
            + QStringLiteral("/domain/print_queue/golden/printing_rows.txt");
}

// No time spec is given here, so this is local time, while the next constant is UTC; the rows get
// one of each kind. The 40 milliseconds need a leading zero if written with three digits.
const QDateTime kPrintLocalTime(QDate(2026, 12, 15), QTime(5, 26, 48, 40));
const QDateTime kPrintUtcTime(QDate(2026, 12, 16), QTime(23, 59, 59, 999), Qt::UTC);

// The quotes, the non-ASCII letters and the line break in the texts have to pass through JSON
// escaping. The two JSON columns mix a string, whole numbers, a fraction and a boolean, so a
// change of value type would show in the golden line.
PrinterDeviceProfile filledDevice()
{
    PrinterDeviceProfile d;
    d.id = QStringLiteral("dev-1");
    d.name = QStringLiteral("Kasa \"Ön\"");
    d.language = PrinterLanguage::tspl;
    d.transport = PrinterTransportKind::windowsSpooler;
    d.transportConfig = Json { { "printer", "EPSON" }, { "copies", 2 }, { "ratio", 0.5 } };
    d.capabilities = Json { { "cutter", true }, { "widthMm", 80 } };
    d.enabled = false;
    d.lastTestedAt = kPrintUtcTime;
    d.lastTestSucceeded = false;
    d.lastTestMessage = QStringLiteral("Kağıt bitti\n");
    d.createdAt = kPrintLocalTime;
    d.updatedAt = kPrintUtcTime;
    return d;
}

PrinterRoute filledRoute()
{
    // The values are positional, so they follow the order in which PrinterRoute declares its
    // members. The two ids are both strings: swapping those members would still compile and would
    // show only as a changed golden line.
    return PrinterRoute { PrintDocumentKind::orderLabel,
                          QStringLiteral("dev-1"),
                          QStringLiteral("order-label-v1"),
                          kPrintUtcTime };
}

PrintDesignProfile filledDesign()
{
    PrintDesignProfile p;
    p.id = QStringLiteral("receipt-custom");
    p.name = QStringLiteral("Fiş — geniş");
    p.kind = PrintDocumentKind::productLabel;
    p.schemaVersion = 3;
    p.rendererVersion = QStringLiteral("tspl-label-v2");
    // The keys are given out of alphabetical order and the nested value is null, so the golden
    // line pins both the key order of the dump and what becomes of a null.
    p.definition = Json { { "z", 1 }, { "a", "x" }, { "nested", { { "k", nullptr } } } };
    p.isDefault = true;
    p.createdAt = kPrintLocalTime;
    p.updatedAt = kPrintLocalTime;
    return p;
}

PrintJobRecord filledJob()
{
    PrintJobRecord j;
    j.id = QStringLiteral("job-1");
    j.kind = PrintDocumentKind::orderLabel;
    // This and the other Json columns of the job are JSON held as text. With "b" before "a" and
    // 2.0 instead of 2, parsing and rewriting the text on the way could show as a difference.
    j.payloadJson = QStringLiteral(R"({"b":1,"a":2.0})");
    j.copies = 3;
    j.designProfileId = QStringLiteral("order-label-v1");
    j.designSnapshotJson = QStringLiteral(R"({"showLogo":true})");
    j.deviceId = QStringLiteral("dev-1");
    j.transportSnapshotJson = QStringLiteral(R"({"kind":"tcp","config":{}})");
    j.capabilitySnapshotJson = QStringLiteral("{}");
    j.rendererVersion = QStringLiteral("tspl-order-v1");
    j.state = PrintJobState::awaitingUserCheck;
    j.attemptCount = 2;
    j.createdAt = kPrintLocalTime;
    j.updatedAt = kPrintUtcTime;
    j.nextAttemptAt = kPrintLocalTime;
    j.errorCode = QStringLiteral("tcp_connect_failed");
    j.errorMessage = QStringLiteral("Bağlanılamadı");
    j.renderedChecksum = QStringLiteral("ab12");
    j.deliveryObservationJson = QStringLiteral(R"({"seen":false})");
    return j;
}

// Gives one line of text for either outcome: the row written again after reading, or the kind and
// message of the error. An exception of another type is not caught and fails the test.
template<typename Record>
QString printingReadBack(const Json &row)
{
    try {
        // Writing the record again makes visible what fromMap put in place of a missing or odd
        // column.
        return QString::fromStdString(Record::fromMap(row).toMap().dump());
    } catch (const FormatError &e) {
        // A line break in the message becomes the two characters \n, because the golden file holds
        // one result per line.
        return QStringLiteral("FormatError: ")
                + QString::fromUtf8(e.what()).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    } catch (const TypeError &e) {
        return QStringLiteral("TypeError: ") + e.message();
    } catch (const AppError &e) {
        return QStringLiteral("AppError: ") + e.message();
    }
}

// What each column of a filled row is swept through: missing, then these values.
const char *const kPrintingColumnValues[] = {
    "null", "0", "1", "2", "1.0", "-1", "\"x\"", "\"{}\"", "\"[]\"", "\"2026-01-02T03:04:05Z\"",
    "true",
};

// Each line is the record name, a dot, the label, a tab and the result, for example
// "device.filled", a tab and the row. Record must be default constructible and have toMap and
// fromMap.
template<typename Record>
void addPrintingRecordLines(QStringList &lines, const char *name, const Record &filled)
{
    const auto add = [&](const QString &label, const QString &result) {
        lines << QString::fromUtf8(name) + QLatin1Char('.') + label + QLatin1Char('\t') + result;
    };
    // The same row is printed, read back and then used as the starting point of the sweep, so the
    // sweep differs from "filled_reread" only by the column being changed.
    const Json row = filled.toMap();
    add(QStringLiteral("filled"), QString::fromStdString(row.dump()));
    add(QStringLiteral("default"), QString::fromStdString(Record().toMap().dump()));
    add(QStringLiteral("filled_reread"), printingReadBack<Record>(row));
    add(QStringLiteral("not_a_map"), printingReadBack<Record>(Json::array()));
    // The sweep gets the read-back function itself, so a changed row is reported in the same form
    // as the lines above, errors included.
    test::addColumnSweepLines(
            lines, QString::fromUtf8(name), row, kPrintingColumnValues, &printingReadBack<Record>);
}

// The order of these calls is the order of the golden file. join puts line breaks only between
// lines, so the last one gets its own.
QString printingGoldenLines()
{
    QStringList lines;
    addPrintingRecordLines(lines, "device", filledDevice());
    addPrintingRecordLines(lines, "route", filledRoute());
    addPrintingRecordLines(lines, "design", filledDesign());
    addPrintingRecordLines(lines, "job", filledJob());
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Pins the current time, since a value taken from the running clock would differ from one run to
// the next. The clock is declared before the scope because the scope is built from it; members are
// initialised in the order of declaration.
class PrintingStoredFormsTest : public ::testing::Test
{
protected:
    std::shared_ptr<ManualClock> clock
            = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 15), QTime(8, 0)));
    ScopedClock scope { clock };
};

TEST_F(PrintingStoredFormsTest, RowsWrittenAndReadMatchTheGoldenFile)
{
    test::expectGoldenLines(printingGoldenLines(), printingGoldenPath());
}

} // namespace
} // namespace korvane
