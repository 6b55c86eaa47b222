#include "presentation/pages/reports/end_of_day_panels.h"

#include "infrastructure/repositories/end_of_day_repository.h"
#include "presentation/pages/reports/end_of_day_panel_kit.h"
#include "presentation/pages/reports/report_components.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvane {
namespace {

QString panelsTl(double amount)
{
    return eodMoney(amount) + QStringLiteral(" TL");
}

// Empties `layout`, deleting its widgets and those of its inner layouts (a widget belongs to the
// host widget, not to the layout, so deleting a layout alone would leave its widgets on screen).
void panelsClear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            // The item is the inner layout itself.
            panelsClear(inner);
            delete inner;
            continue;
        }
        delete item->widget();
        delete item;
    }
}

QWidget *panelsDivider(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#E5EAE7;"));
    return line;
}

QLabel *panelsLabel(const QString &text, AppTextStyle style, int weight, const QColor &color,
                    QWidget *parent)
{
    return KitText::label(text, KitText::font(style, weight), color, parent);
}

// A light box of rows (the unfolded lists and the delivered-money box).
class PanelsBox : public QWidget
{
public:
    PanelsBox(QColor fill, QWidget *parent)
        : QWidget(parent)
        , m_fill(fill)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        KitPainting::roundedBox(painter, QRectF(rect()), 10, m_fill, QColor(0xE8, 0xEC, 0xEA));
    }

private:
    QColor m_fill;
};

QWidget *panelsIconSquare(const QString &icon, const QColor &color, QWidget *parent)
{
    auto *square = new QLabel(parent);
    square->setFixedSize(32, 32);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(KitIcon::pixmap(icon, color, 18, square->devicePixelRatioF()));
    QColor tint = color;
    tint.setAlpha(30);
    square->setStyleSheet(
            QStringLiteral("background:%1;border-radius:8px;").arg(tint.name(QColor::HexArgb)));
    return square;
}

// The share of one payment line, a thin rounded bar filled to `share` of its width.
class PanelsShareBar : public QWidget
{
public:
    PanelsShareBar(QColor color, double share, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
        , m_share(share)
    {
        setFixedHeight(6);
        setObjectName(QStringLiteral("shareBar"));
        setProperty("share", share);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ground = m_color;
        ground.setAlpha(30);
        KitPainting::roundedBox(painter, QRectF(rect()), 3, ground);
        if (m_share > 0)
            KitPainting::roundedBox(painter, QRectF(0, 0, width() * std::min(m_share, 1.0), height()),
                                    3, m_color);
    }

private:
    QColor m_color;
    double m_share;
};

// The badges of one listed line and, at the right, its time.
QHBoxLayout *panelsBadgeRow(const QList<std::pair<QString, QColor>> &badges,
                            const std::optional<QDateTime> &at,
                            QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    for (const auto &[text, color] : badges)
        row->addWidget(new EodPaymentBadge(text, color, parent));
    row->addStretch(1);
    if (at)
        row->addWidget(panelsLabel(at->toLocalTime().toString(QStringLiteral("HH:mm")),
                                   AppTextStyle::labelSmall, QFont::Normal, EodColors::muted(),
                                   parent));
    return row;
}

EodListToggle *panelsToggle(EodListToggle::Face folded,
                            EodListToggle::Face unfolded,
                            bool expanded,
                            QWidget *parent,
                            std::function<void()> flip)
{
    auto *toggle = new EodListToggle(std::move(folded), std::move(unfolded), parent);
    toggle->setObjectName(QStringLiteral("listToggle"));
    toggle->setExpanded(expanded);
    QObject::connect(toggle, &QPushButton::clicked, parent, std::move(flip));
    return toggle;
}

// One card of an unfolded list, light grey or white, rows stacked 6 apart.
PanelsBox *panelsListCard(QColor fill, QWidget *parent, QVBoxLayout *&rows)
{
    auto *card = new PanelsBox(fill, parent);
    card->setObjectName(QStringLiteral("listCard"));
    rows = new QVBoxLayout(card);
    rows->setContentsMargins(12, 10, 12, 10);
    rows->setSpacing(6);
    return card;
}

QWidget *panelsBody(QWidget *owner, QVBoxLayout *&body, std::optional<QMargins> margins = {})
{
    auto *content = new QWidget;
    body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(12);
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new EodCard(content, margins, owner));
    return content;
}

} // namespace

// --- sales summary ---------------------------------------------------------------------------

EodSalesSummaryPanel::EodSalesSummaryPanel(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *body = nullptr;
    panelsBody(this, body);
    m_tiles = new QWidget;
    m_grid = new QGridLayout(m_tiles);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kSpacing);
    body->addWidget(m_tiles);
    m_tileList = {
        new EodMetricTile(QStringLiteral("Toplam Ciro"), QString(), QStringLiteral("money"),
                          EodColors::cash(), QString()),
        new EodMetricTile(QStringLiteral("İndirim"), QString(), QStringLiteral("price_tag"),
                          EodColors::discount()),
        new EodMetricTile(QStringLiteral("İade"), QString(), QStringLiteral("undo"),
                          EodColors::credit()),
        new EodMetricTile(QStringLiteral("Net Ciro"), QString(), QStringLiteral("trending_up"),
                          EodColors::darkGreen(), std::nullopt, true),
    };
    for (auto *tile : m_tileList)
        tile->setParent(m_tiles);
    setReport(EndOfDayReport {});
    arrange();
}

void EodSalesSummaryPanel::setReport(const EndOfDayReport &report)
{
    m_tileList[0]->setValue(panelsTl(report.totalRevenue));
    m_tileList[0]->setSubtitle(QStringLiteral("Tezgah: ₺") + eodMoney(report.directSalesGross)
                               + QStringLiteral(" | Sipariş: ₺") + eodMoney(report.orderRevenue));
    m_tileList[1]->setValue(panelsTl(report.totalDiscount));
    m_tileList[2]->setValue(panelsTl(report.totalRefunds));
    m_tileList[3]->setValue(panelsTl(report.netTurnover()));
}

void EodSalesSummaryPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void EodSalesSummaryPanel::arrange()
{
    // The card's 16 on each side are not the tiles' room.
    const int available = width() > 0 ? width() - 32 : kFourTilesFrom;
    const int perRow = available >= kFourTilesFrom ? 4 : 2;
    if (perRow == m_tilesPerRow)
        return;
    m_tilesPerRow = perRow;
    for (auto *tile : m_tileList)
        m_grid->removeWidget(tile);
    for (int i = 0; i < m_tileList.size(); ++i)
        m_grid->addWidget(m_tileList[i], i / perRow, i % perRow);
    for (int column = 0; column < 4; ++column)
        m_grid->setColumnStretch(column, column < perRow ? 1 : 0);
}

// --- payment breakdown -----------------------------------------------------------------------

EodPaymentBreakdownPanel::EodPaymentBreakdownPanel(QWidget *parent)
    : QWidget(parent)
{
    panelsBody(this, m_body, QMargins());
    m_body->setSpacing(0);
    render();
}

void EodPaymentBreakdownPanel::setReport(const EndOfDayReport &report)
{
    m_report = report;
    render();
}

void EodPaymentBreakdownPanel::setExpanded(bool expanded)
{
    m_expanded = expanded;
    render();
}

void EodPaymentBreakdownPanel::render()
{
    panelsClear(m_body);
    QWidget *host = m_body->parentWidget();
    double total = 0.0;
    for (const auto &line : m_report.paymentLines)
        total += line.amount;
    for (qsizetype i = 0; i < m_report.paymentLines.size(); ++i) {
        const auto &line = m_report.paymentLines[i];
        const QColor color = eodPaymentColor(line.label);
        auto *row = new QWidget(host);
        row->setObjectName(QStringLiteral("paymentRow"));
        auto *rows = new QVBoxLayout(row);
        rows->setContentsMargins(16, 12, 16, 12);
        rows->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        top->addWidget(panelsIconSquare(eodPaymentIcon(line.label), color, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(panelsLabel(line.label, AppTextStyle::bodyMedium, QFont::Bold,
                                    EodColors::ink(), row));
        head->addWidget(panelsLabel(QString::number(line.count) + QStringLiteral(" adet"),
                                    AppTextStyle::bodySmall, QFont::Normal, EodColors::muted(), row));
        head->addStretch(1);
        texts->addLayout(head);
        if (line.note)
            texts->addWidget(panelsLabel(*line.note, AppTextStyle::labelSmall, QFont::Normal,
                                         EodColors::muted(), row));
        top->addLayout(texts, 1);
        top->addWidget(panelsLabel(panelsTl(line.amount), AppTextStyle::titleSmall, QFont::Bold,
                                   color, row));
        rows->addLayout(top);
        rows->addWidget(new PanelsShareBar(color, total > 0 ? line.amount / total : 0.0, row));
        m_body->addWidget(row);
        if (i + 1 < m_report.paymentLines.size())
            m_body->addWidget(panelsDivider(host));
    }
    if (m_report.saleDetails.isEmpty())
        return;
    m_body->addWidget(panelsDivider(host));
    const auto n = QString::number(m_report.saleDetails.size());
    m_body->addWidget(panelsToggle(
            { QStringLiteral("list"), QStringLiteral("Günün Satışlarını Listele (") + n
                                              + QStringLiteral(" işlem)") },
            { QStringLiteral("unfold_less"), QStringLiteral("Satış Detaylarını Gizle") }, m_expanded,
            this, [this] { setExpanded(!m_expanded); }));
    if (!m_expanded)
        return;
    auto *ground = new PanelsBox(QColor(0xF4, 0xF6, 0xF5), host);
    auto *list = new QVBoxLayout(ground);
    list->setContentsMargins(12, 12, 12, 12);
    list->setSpacing(8);
    for (const auto &sale : m_report.saleDetails) {
        QVBoxLayout *rows = nullptr;
        auto *card = panelsListCard(Qt::white, ground, rows);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(panelsLabel(sale.id.left(14), AppTextStyle::labelSmall, QFont::Bold,
                                   EodColors::muted(), card));
        top->addWidget(new ReportElidedLabel(sale.customerName,
                                             KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                             EodColors::ink(), card),
                       1);
        top->addWidget(panelsLabel(panelsTl(sale.total), AppTextStyle::bodyMedium, QFont::Bold,
                                   EodColors::ink(), card));
        rows->addLayout(top);
        QList<std::pair<QString, QColor>> badges;
        if (sale.cashPart > 0)
            badges.append({ QStringLiteral("Nakit: ₺") + eodMoney(sale.cashPart), EodColors::cash() });
        if (sale.cardPart > 0)
            badges.append({ QStringLiteral("Kart: ₺") + eodMoney(sale.cardPart), EodColors::card() });
        if (sale.debtPart > 0.01)
            badges.append({ QStringLiteral("Vadeli: ₺") + eodMoney(sale.debtPart),
                            EodColors::credit() });
        rows->addLayout(panelsBadgeRow(badges, sale.createdAt, card));
        list->addWidget(card);
    }
    m_body->addWidget(ground);
}

// --- orders ----------------------------------------------------------------------------------

EodOrderPanel::EodOrderPanel(QWidget *parent)
    : QWidget(parent)
{
    panelsBody(this, m_body);
    render();
}

void EodOrderPanel::setReport(const EndOfDayReport &report)
{
    m_breakdown = report.orderBreakdown;
    render();
}

void EodOrderPanel::setExpanded(bool expanded)
{
    m_expanded = expanded;
    render();
}

namespace {

QWidget *panelsStatusChip(const QString &label, qint64 count, const QColor &color,
                          const QString &icon, QWidget *parent)
{
    QColor tint = color;
    tint.setAlpha(28);
    auto *chip = new PanelsBox(tint, parent);
    chip->setObjectName(QStringLiteral("statusChip"));
    auto *row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto *iconLabel = new QLabel(chip);
    iconLabel->setPixmap(KitIcon::pixmap(icon, color, 18, chip->devicePixelRatioF()));
    row->addWidget(iconLabel);
    row->addWidget(new ReportElidedLabel(label, KitText::font(AppTextStyle::labelMedium, QFont::Bold),
                                         color, chip),
                   1);
    row->addWidget(panelsLabel(QString::number(count), AppTextStyle::titleLarge, QFont::Bold, color,
                               chip));
    return chip;
}

} // namespace

void EodOrderPanel::render()
{
    panelsClear(m_body);
    QWidget *host = m_body->parentWidget();
    const OrderBreakdown &b = m_breakdown;

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *check = new QLabel(host);
    check->setPixmap(KitIcon::pixmap(QStringLiteral("check_circle"), EodColors::cash(), 22,
                                     host->devicePixelRatioF()));
    header->addWidget(check);
    header->addWidget(panelsLabel(QStringLiteral("Teslim Edilen Siparişler"),
                                  AppTextStyle::titleSmall, QFont::Bold, EodColors::ink(), host));
    header->addWidget(panelsLabel(QString::number(b.deliveredCount) + QStringLiteral(" adet"),
                                  AppTextStyle::bodySmall, QFont::Normal, EodColors::muted(), host));
    header->addStretch(1);
    header->addWidget(panelsLabel(panelsTl(b.deliveredTotal), AppTextStyle::titleLarge, QFont::Bold,
                                  EodColors::cash(), host));
    m_body->addLayout(header);

    auto *money = new PanelsBox(QColor(0xF4, 0xF6, 0xF5), host);
    money->setObjectName(QStringLiteral("deliveredMoney"));
    auto *moneyRows = new QVBoxLayout(money);
    moneyRows->setContentsMargins(12, 10, 12, 10);
    moneyRows->setSpacing(6);
    const auto subRow = [&](const QString &label, double amount, const QColor &color) {
        auto *row = new QHBoxLayout;
        row->addWidget(panelsLabel(label, AppTextStyle::bodySmall, QFont::Normal,
                                   EodColors::muted(), money),
                       1);
        row->addWidget(panelsLabel(panelsTl(amount), AppTextStyle::bodyMedium, QFont::Bold, color,
                                   money));
        moneyRows->addLayout(row);
    };
    if (b.deliveredPrepaid > 0)
        subRow(QStringLiteral("└ Önceden Alınmış Kapora (Avans)"), b.deliveredPrepaid,
               EodColors::muted());
    subRow(QStringLiteral("└ Bugün Teslimatta Alınan Nakit"), b.deliveredCash, EodColors::cash());
    subRow(QStringLiteral("└ Bugün Teslimatta Alınan Kredi Kartı"), b.deliveredCard,
           EodColors::card());
    subRow(QStringLiteral("└ Kalan Vadeli (Veresiye) Borç"), b.deliveredRemaining,
           EodColors::credit());
    m_body->addWidget(money);

    m_body->addWidget(panelsDivider(host));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(12);
    chips->addWidget(panelsStatusChip(QStringLiteral("Bekleyen (") + panelsTl(b.pendingTotal)
                                              + QStringLiteral(")"),
                                      b.pendingCount, EodColors::discount(),
                                      QStringLiteral("schedule"), host),
                     1);
    chips->addWidget(panelsStatusChip(QStringLiteral("İptal Edilen"), b.cancelledCount,
                                      EodColors::danger(), QStringLiteral("cancel"), host),
                     1);
    m_body->addLayout(chips);

    if (b.deliveredOrders.isEmpty())
        return;
    m_body->addWidget(panelsDivider(host));
    const auto n = QString::number(b.deliveredOrders.size());
    m_body->addWidget(panelsToggle(
            { QStringLiteral("local_shipping"), QStringLiteral("Teslim Edilen Siparişleri İncele (")
                                                        + n + QStringLiteral(" sipariş)") },
            { QStringLiteral("unfold_less"), QStringLiteral("Sipariş Listesini Gizle") }, m_expanded,
            this, [this] { setExpanded(!m_expanded); }));
    if (!m_expanded)
        return;
    auto *list = new QVBoxLayout;
    list->setSpacing(8);
    for (const auto &order : b.deliveredOrders) {
        QVBoxLayout *rows = nullptr;
        auto *card = panelsListCard(QColor(0xF4, 0xF6, 0xF5), host, rows);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(panelsLabel(order.orderNumber.isEmpty()
                                           ? QStringLiteral("#") + order.id.left(8)
                                           : order.orderNumber,
                                   AppTextStyle::bodyMedium, QFont::Bold, EodColors::ink(), card));
        top->addWidget(new ReportElidedLabel(order.customerName,
                                             KitText::font(AppTextStyle::bodySmall),
                                             EodColors::muted(), card),
                       1);
        top->addWidget(panelsLabel(panelsTl(order.total), AppTextStyle::bodyMedium, QFont::Bold,
                                   EodColors::ink(), card));
        rows->addLayout(top);
        QList<std::pair<QString, QColor>> badges;
        if (order.prepaid > 0)
            badges.append({ QStringLiteral("Önceki Kapora: ₺") + eodMoney(order.prepaid),
                            EodColors::muted() });
        if (order.cashToday > 0)
            badges.append({ QStringLiteral("Bugün Nakit: ₺") + eodMoney(order.cashToday),
                            EodColors::cash() });
        if (order.cardToday > 0)
            badges.append({ QStringLiteral("Bugün Kart: ₺") + eodMoney(order.cardToday),
                            EodColors::card() });
        if (order.remaining > 0.01)
            badges.append({ QStringLiteral("Kalan Vadeli: ₺") + eodMoney(order.remaining),
                            EodColors::credit() });
        rows->addLayout(panelsBadgeRow(badges, order.deliveredAt, card));
        list->addWidget(card);
    }
    m_body->addLayout(list);
}

// --- receivables -----------------------------------------------------------------------------

EodReceivablesPanel::EodReceivablesPanel(QWidget *parent)
    : QWidget(parent)
{
    panelsBody(this, m_body);
    render();
}

void EodReceivablesPanel::setReport(const EndOfDayReport &report)
{
    m_receivables = report.receivables;
    m_collections = report.cashFlow.collections;
    render();
}

void EodReceivablesPanel::setExpanded(bool expanded)
{
    m_expanded = expanded;
    render();
}

void EodReceivablesPanel::render()
{
    panelsClear(m_body);
    QWidget *host = m_body->parentWidget();
    const auto recvRow = [&](const QString &label, double amount, const QColor &color,
                             const QString &icon, bool emphasised) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(panelsIconSquare(icon, color, host));
        row->addWidget(panelsLabel(label, AppTextStyle::bodyMedium,
                                   emphasised ? QFont::Bold : QFont::Normal,
                                   emphasised ? EodColors::ink() : EodColors::muted(), host),
                       1);
        auto *value = panelsLabel(panelsTl(amount), AppTextStyle::bodyMedium, QFont::Bold, color,
                                  host);
        QFont font = value->font();
        font.setPixelSize(emphasised ? 17 : 14);
        value->setFont(font);
        value->setObjectName(emphasised ? QStringLiteral("totalReceivables") : QString());
        row->addWidget(value);
        m_body->addLayout(row);
    };
    m_body->setSpacing(8);
    recvRow(QStringLiteral("Bugün oluşan yeni vadeli alacak"), m_receivables.newReceivables,
            EodColors::credit(), QStringLiteral("arrow_up"), false);
    recvRow(QStringLiteral("Bugün tahsil edilen cari borç"), m_receivables.collectedToday,
            EodColors::cash(), QStringLiteral("arrow_down"), false);
    m_body->addWidget(panelsDivider(host));
    recvRow(QStringLiteral("Toplam Piyasa Alacağı (Tüm Müşteriler)"), m_receivables.totalReceivables,
            m_receivables.totalReceivables > 0 ? EodColors::credit() : EodColors::cash(),
            QStringLiteral("wallet"), true);

    if (m_collections.isEmpty())
        return;
    m_body->addWidget(panelsDivider(host));
    const auto n = QString::number(m_collections.size());
    m_body->addWidget(panelsToggle(
            { QStringLiteral("receipt"), QStringLiteral("Bugünkü Cari Tahsilat Makbuzları (") + n
                                                 + QStringLiteral(" işlem)") },
            { QStringLiteral("unfold_less"), QStringLiteral("Tahsilat Makbuzlarını Gizle") },
            m_expanded, this, [this] { setExpanded(!m_expanded); }));
    if (!m_expanded)
        return;
    for (const auto &collection : m_collections) {
        QVBoxLayout *rows = nullptr;
        auto *card = panelsListCard(QColor(0xF4, 0xF6, 0xF5), host, rows);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *who = new QVBoxLayout;
        who->setSpacing(0);
        who->addWidget(new ReportElidedLabel(collection.customerName,
                                             KitText::font(AppTextStyle::bodyMedium, QFont::Bold),
                                             EodColors::ink(), card));
        if (collection.description && !collection.description->isEmpty())
            who->addWidget(new ReportElidedLabel(*collection.description,
                                                 KitText::font(AppTextStyle::labelSmall),
                                                 EodColors::muted(), card));
        row->addLayout(who, 1);
        // The report's own card rule, so a "credit_card" collection is not called cash.
        const bool isCardMethod = EndOfDayRepository::isCard(collection.method);
        row->addWidget(new EodPaymentBadge(isCardMethod ? QStringLiteral("Kart") : QStringLiteral("Nakit"),
                                           isCardMethod ? EodColors::card() : EodColors::cash(), card));
        row->addWidget(panelsLabel(panelsTl(collection.amount), AppTextStyle::bodyMedium,
                                   QFont::Bold, EodColors::ink(), card));
        row->addWidget(panelsLabel(collection.createdAt.toLocalTime().toString(QStringLiteral("HH:mm")),
                                   AppTextStyle::labelSmall, QFont::Normal, EodColors::muted(),
                                   card));
        rows->addLayout(row);
        m_body->addWidget(card);
    }
}

} // namespace korvane
