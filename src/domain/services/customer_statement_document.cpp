#include "domain/services/customer_statement_document.h"

#include "domain/models/row_fields.h"
#include "domain/utils/flexible_date_time.h"
#include "platform/errors/app_error.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

const QString kStatementFontFamily = QStringLiteral("Inter");

QString statementAmount(double value)
{
    return QString::number(std::abs(value), 'f', 2);
}

QString statementMoney(double value, const QString &currency)
{
    return statementAmount(value) + QStringLiteral(" ") + currency;
}

QString statementStateWord(StatementBalanceState state)
{
    switch (state) {
    case StatementBalanceState::credit:
        return QStringLiteral("Alacakli");
    case StatementBalanceState::owing:
        return QStringLiteral("Borclu");
    case StatementBalanceState::settled:
        break;
    }
    return QStringLiteral("Bakiye Yok");
}

QString statementBalanceHeading(const Json &payload)
{
    const double balance = row::real(payload, "customerBalance");
    return QStringLiteral("Mevcut Bakiye: ") + statementMoney(balance, row::text(payload, "currency"))
            + QStringLiteral(" (") + statementStateWord(statementBalanceState(balance))
            + QStringLiteral(")");
}

// The table's balance column: settled shows zero, otherwise the amount marked (A) or (B).
QString statementBalanceCell(double balance, const QString &currency)
{
    switch (statementBalanceState(balance)) {
    case StatementBalanceState::credit:
        return statementMoney(balance, currency) + QStringLiteral(" (A)");
    case StatementBalanceState::owing:
        return statementMoney(balance, currency) + QStringLiteral(" (B)");
    case StatementBalanceState::settled:
        break;
    }
    return QStringLiteral("0.00 ") + currency;
}

// The statement's pages: a cursor moving down the text area of an A4 page, starting a new page
// (with the table's header again) when a row no longer fits.
class StatementPdfPainter
{
public:
    explicit StatementPdfPainter(QPdfWriter &writer)
        : m_writer(writer)
        , m_painter(&writer)
        , m_width(writer.width())
        , m_height(writer.height())
    {
        if (!m_painter.isActive())
            throw AppError(QStringLiteral("PDF belgesi başlatılamadı."));
        m_painter.setRenderHint(QPainter::Antialiasing);
    }

    void finish()
    {
        if (!m_painter.end())
            throw AppError(QStringLiteral("PDF belgesi yazılamadı."));
    }

    static QFont font(qreal points, bool bold = false)
    {
        QFont font(kStatementFontFamily);
        font.setPointSizeF(points);
        font.setBold(bold);
        // Inter's contextual forms (the colon between digits, brackets beside capitals) are
        // glyphs without a character behind them: a reader copying the text would lose them.
        font.setStyleStrategy(QFont::PreferNoShaping);
        return font;
    }

    qreal lineHeight(const QFont &font) const { return QFontMetricsF(font, &m_writer).height(); }

    void heading(const QString &title, const QString &createdAt)
    {
        const QFont titleFont = font(20, true);
        const QFont dateFont = font(10);
        const qreal height = std::max(lineHeight(titleFont), lineHeight(dateFont));
        const QRectF band(0, m_y, m_width, height);
        m_painter.setPen(Qt::black);
        m_painter.setFont(titleFont);
        m_painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, title);
        m_painter.setFont(dateFont);
        m_painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter, createdAt);
        m_y += height + millimetres(1);
        m_painter.fillRect(QRectF(0, m_y, m_width, 1), Qt::black);
        m_y += 1 + millimetres(5);
    }

    void space(qreal points) { m_y += points; }

    void customerBox(const QList<QPair<QString, QFont>> &lines, const QColor &lastColour)
    {
        constexpr qreal padding = 8;
        constexpr qreal afterFirst = 4;
        qreal height = 2 * padding + afterFirst;
        for (const auto &line : lines)
            height += lineHeight(line.second);
        m_painter.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRoundedRect(QRectF(0.5, m_y + 0.5, m_width - 1, height - 1), 6, 6);
        qreal y = m_y + padding;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const qreal h = lineHeight(lines[i].second);
            m_painter.setFont(lines[i].second);
            m_painter.setPen(i + 1 == lines.size() ? lastColour : QColor(Qt::black));
            m_painter.drawText(QRectF(padding, y, m_width - 2 * padding, h),
                               Qt::AlignLeft | Qt::AlignVCenter, lines[i].first);
            y += h + (i == 0 ? afterFirst : 0);
        }
        m_y += height;
    }

    void title(const QString &text, qreal points)
    {
        const QFont f = font(points, true);
        const qreal h = lineHeight(f);
        m_painter.setPen(Qt::black);
        m_painter.setFont(f);
        m_painter.drawText(QRectF(0, m_y, m_width, h), Qt::AlignLeft | Qt::AlignVCenter, text);
        m_y += h;
    }

    // A table as wide as the text area, its columns sized by their contents, whose header row
    // starts every page it runs onto.
    void table(const QStringList &header, const QList<QStringList> &rows)
    {
        const QFont headerFont = font(12, true);
        const QFont cellFont = font(12);
        const qsizetype columns = header.size();
        QList<qreal> widths(columns, 0);
        for (qsizetype c = 0; c < columns; ++c) {
            widths[c] = QFontMetricsF(headerFont, &m_writer).horizontalAdvance(header[c]);
            for (const QStringList &cells : rows)
                widths[c] = std::max(
                        widths[c], QFontMetricsF(cellFont, &m_writer).horizontalAdvance(cells[c]));
            widths[c] += 2 * kCellPadding + 1;
        }
        qreal natural = 0;
        for (qreal w : widths)
            natural += w;
        // Spread what is left (or take what is missing) in proportion, so the table fills the
        // width; cells that then fall short wrap their words.
        for (qreal &w : widths)
            w = w * m_width / natural;

        const auto rowHeight = [&](const QStringList &cells, const QFont &f) {
            qreal height = 0;
            for (qsizetype c = 0; c < columns; ++c) {
                const QRectF need = QFontMetricsF(f, &m_writer)
                                            .boundingRect(QRectF(0, 0, widths[c] - 2 * kCellPadding,
                                                                 1e6),
                                                          Qt::TextWordWrap, cells[c]);
                height = std::max(height, need.height());
            }
            return height + 2 * kCellPadding;
        };
        const qreal headerHeight = rowHeight(header, headerFont);
        if (m_y + headerHeight > m_height)
            newPage();
        drawRow(header, widths, headerHeight, headerFont, true);
        for (const QStringList &cells : rows) {
            const qreal height = rowHeight(cells, cellFont);
            if (m_y + height > m_height) {
                newPage();
                drawRow(header, widths, headerHeight, headerFont, true);
            }
            drawRow(cells, widths, height, cellFont, false);
        }
    }

private:
    static constexpr qreal kCellPadding = 5;

    static qreal millimetres(qreal mm) { return mm * 72.0 / 25.4; }

    void newPage()
    {
        if (!m_writer.newPage())
            throw AppError(QStringLiteral("PDF sayfası eklenemedi."));
        m_y = 0;
    }

    void drawRow(const QStringList &cells, const QList<qreal> &widths, qreal height,
                 const QFont &f, bool isHeader)
    {
        m_painter.setFont(f);
        qreal x = 0;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const QRectF cell(x, m_y, widths[c], height);
            if (isHeader)
                m_painter.fillRect(cell, QColor(0x38, 0x8E, 0x3C));
            m_painter.setPen(QPen(Qt::black, 1));
            m_painter.setBrush(Qt::NoBrush);
            m_painter.drawRect(cell);
            Qt::Alignment align = c >= 2 ? Qt::AlignRight
                                         : (isHeader ? Qt::AlignHCenter : Qt::AlignLeft);
            m_painter.setPen(isHeader ? QColor(Qt::white) : QColor(Qt::black));
            m_painter.drawText(cell.adjusted(kCellPadding, kCellPadding, -kCellPadding,
                                             -kCellPadding),
                               static_cast<int>(align | Qt::AlignTop) | Qt::TextWordWrap,
                               cells[c]);
            x += widths[c];
        }
        m_y += height;
    }

    QPdfWriter &m_writer;
    QPainter m_painter;
    qreal m_width;
    qreal m_height;
    qreal m_y = 0;
};

} // namespace

void prepareStatementFont()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    if (QFontDatabase::families().contains(kStatementFontFamily))
        return;
    // The program embeds Inter; a program that has not registered its fonts yet finds it here.
    for (const char *file : { ":/fonts/Inter-Regular.otf", ":/fonts/Inter-Bold.otf" }) {
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    }
}

StatementBalanceState statementBalanceState(double balance)
{
    if (std::abs(balance) < 0.01)
        return StatementBalanceState::settled;
    return balance > 0 ? StatementBalanceState::credit : StatementBalanceState::owing;
}

Json customerStatementPayload(const CustomerEntity &customer,
                              const QList<FinancialTransactionEntity> &movements,
                              const QString &currency)
{
    Json payload { { "customerName", customer.name },
                   { "customerPhone", customer.phone },
                   { "customerEmail", customer.email },
                   { "customerBalance", customer.balance },
                   { "currency", currency },
                   { "transactions", Json::array() } };
    for (const FinancialTransactionEntity &movement : movements)
        payload["transactions"].push_back(Json { { "date", toIso8601String(movement.createdAt) },
                                                 { "type", movement.type },
                                                 { "amount", movement.amount },
                                                 { "paidAmount", movement.paidAmount },
                                                 { "debtAmount", movement.debtAmount } });
    return payload;
}

QList<StatementLine> customerStatementLines(const Json &payload)
{
    std::vector<Json> movements;
    for (const Json &movement : row::field(payload, "transactions"))
        movements.push_back(movement);
    std::stable_sort(movements.begin(), movements.end(), [](const Json &a, const Json &b) {
        return row::text(a, "date") < row::text(b, "date");
    });

    QList<StatementLine> lines;
    double running = 0.0;
    for (const Json &movement : movements) {
        const QString dateText = row::text(movement, "date");
        const auto when = parseIsoDateTimeText(dateText);
        if (!when)
            throw AppError(QStringLiteral("Hareket tarihi okunamadı: ") + dateText);
        const double amount = row::real(movement, "amount");
        const double paid = row::real(movement, "paidAmount");
        const double debt = row::real(movement, "debtAmount");
        const QString type = row::text(movement, "type");
        const double open = debt > 0 ? debt : amount - paid;

        StatementLine line;
        line.date = when->toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        double change = 0.0;
        if (type == QLatin1String("sale")) {
            line.label = debt > 0.009 ? QStringLiteral("Vadeli Satis") : QStringLiteral("Pesin Satis");
            line.debit = amount;
            line.credit = paid;
            change = -open;
        } else if (type == QLatin1String("manual_debt")) {
            line.label = QStringLiteral("Elle Eklenen Borc");
            line.debit = amount;
            change = -(debt > 0 ? debt : amount);
        } else if (type == QLatin1String("collection") || type == QLatin1String("payment")) {
            line.label = type == QLatin1String("collection") ? QStringLiteral("Tahsilat")
                                                             : QStringLiteral("Odeme");
            line.credit = paid > 0 ? paid : amount;
            change = line.credit;
        } else if (type == QLatin1String("cancellation")) {
            line.label = QStringLiteral("Satis Iptali");
            line.credit = open;
            change = line.credit;
        } else if (type == QLatin1String("refund") && paid > 0.009) {
            line.label = QStringLiteral("Iade (Nakit)");
            line.debit = amount;
            line.credit = amount;
        } else if (type == QLatin1String("refund")) {
            line.label = QStringLiteral("Iade (Bakiyeye)");
            line.credit = amount;
            change = amount;
        } else {
            line.label = type;
            line.debit = amount;
            line.credit = paid;
            change = paid - amount;
        }
        running += change;
        line.balance = running;
        lines.append(line);
    }
    return lines;
}

QByteArray buildCustomerStatementPdf(const Json &payload, const QString &createdAt)
{
    const QString currency = row::text(payload, "currency");
    const QList<StatementLine> lines = customerStatementLines(payload);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one unit is one point
        writer.setTitle(QStringLiteral("Cari Hesap Ekstresi"));
        writer.setCreator(QStringLiteral("Korvane POS"));
        const qreal margin = 20.0 * 72.0 / 25.4;
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(margin, margin, margin, margin),
                                         QPageLayout::Point));
        StatementPdfPainter pdf(writer);
        pdf.heading(QStringLiteral("CARI HESAP EKSTRESI"), createdAt);
        pdf.space(12);

        const auto orDash = [](const QString &text) {
            return text.isEmpty() ? QStringLiteral("-") : text;
        };
        const double balance = row::real(payload, "customerBalance");
        QColor stateColour(0x61, 0x61, 0x61);
        if (statementBalanceState(balance) == StatementBalanceState::credit)
            stateColour = QColor(0x4C, 0xAF, 0x50);
        else if (statementBalanceState(balance) == StatementBalanceState::owing)
            stateColour = QColor(0xF4, 0x43, 0x36);
        const QFont plain = StatementPdfPainter::font(12);
        const QFont bold = StatementPdfPainter::font(12, true);
        pdf.customerBox(
                { { QStringLiteral("Musteri Bilgileri:"), bold },
                  { QStringLiteral("Ad Soyad: ") + row::text(payload, "customerName"), plain },
                  { QStringLiteral("Telefon: ") + orDash(row::text(payload, "customerPhone")), plain },
                  { QStringLiteral("E-posta: ") + orDash(row::text(payload, "customerEmail")), plain },
                  { statementBalanceHeading(payload), bold } },
                stateColour);
        pdf.space(20);
        pdf.title(QStringLiteral("Islem Gecmisi:"), 14);
        pdf.space(8);

        QList<QStringList> rows;
        for (const StatementLine &line : lines)
            rows.append({ line.date, line.label,
                          line.debit > 0 ? statementMoney(line.debit, currency) : QStringLiteral("-"),
                          line.credit > 0 ? statementMoney(line.credit, currency)
                                          : QStringLiteral("-"),
                          statementBalanceCell(line.balance, currency) });
        pdf.table({ QStringLiteral("Tarih"), QStringLiteral("Islem Tipi"), QStringLiteral("Borc"),
                    QStringLiteral("Alacak / Tahsilat"), QStringLiteral("Bakiye") },
                  rows);
        pdf.finish();
    }
    return bytes;
}

QList<ReportRow> customerStatementSheetRows(const Json &payload, const QString &createdAt)
{
    const QString currency = row::text(payload, "currency");
    const auto money = [&](const char *title) {
        return ReportCell::of(QString::fromUtf8(title) + currency + QStringLiteral(")"));
    };
    QList<ReportRow> rows {
        { ReportCell::of("CARI HESAP EKSTRESI") },
        { ReportCell::of(QStringLiteral("Musteri: ") + row::text(payload, "customerName")) },
        { ReportCell::of(QStringLiteral("Telefon: ") + row::text(payload, "customerPhone")) },
        { ReportCell::of(QStringLiteral("Tarih: ") + createdAt) },
        { ReportCell::of(statementBalanceHeading(payload)) },
        {},
        { ReportCell::of("Tarih"), ReportCell::of("Islem Tipi"), money("Borc ("),
          money("Alacak / Tahsilat ("), money("Bakiye ("), ReportCell::of("Durum") },
    };
    for (const StatementLine &line : customerStatementLines(payload)) {
        QString state = QStringLiteral("Dengede");
        if (statementBalanceState(line.balance) == StatementBalanceState::credit)
            state = QStringLiteral("Alacakli");
        else if (statementBalanceState(line.balance) == StatementBalanceState::owing)
            state = QStringLiteral("Borclu");
        rows.append({ ReportCell::of(line.date), ReportCell::of(line.label),
                      ReportCell::of(line.debit), ReportCell::of(line.credit),
                      ReportCell::of(std::abs(line.balance)), ReportCell::of(state) });
    }
    return rows;
}

QString customerStatementFileName(const QString &customerName, const QDateTime &day,
                                  const QString &extension)
{
    QString safe;
    for (const QChar ch : customerName) {
        if (ch == QLatin1Char(' '))
            safe += QLatin1Char('_');
        else if (ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('-'))
            safe += ch;
    }
    return QStringLiteral("korvane_ekstre_") + safe + QStringLiteral("_")
            + day.toString(QStringLiteral("yyyyMMdd")) + extension;
}

} // namespace korvane
