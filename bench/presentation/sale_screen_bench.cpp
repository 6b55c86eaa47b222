// The counter sale screen against the engine under it, on a fresh shop of 60 products in WAL mode
// with synchronous FULL, the screen shown at 1366×768 in its notification strip:
//   BM_ScreenSale: a 20-line cart (pieces and weighed) paid through the screen: "NAKİT", the
//   amount on the keypad, "Tamamla", until the sale's notice is shown;
//   BM_ScreenSale_Baseline: the same sale through SalesController::createSale alone;
//   BM_ScreenSale_DialogFloor: the same sale's writes as the baseline, after the cash dialog's
//   widgets built with plain Qt calls in the same host window: the header (icon, title, amount
//   due, close button), the received box and its labels, the banknote chips for the total (three)
//   in their scroll row, the twelve keys and the two buttons, with the same object names, fonts,
//   palette colours, texts, icons and style sheets set the same way (the sheets copied off a real
//   dialog), placed at the card's size and shown, the received amount then set as a label's text,
//   and hidden. That is all the timed sale does with its dialog: it closes before the event loop
//   paints, so neither side paints it, and the dialog goes with its deferred delete outside the
//   timing. It leaves out what the program adds around the widgets: the overlay (backdrop, card,
//   shadow, opening and closing motion, focus), the fitting of the card and the chip row (their
//   sizes are read off a real dialog), the keypad's and the dialog's logic (the received box's
//   look, the change line, the chips' check marks, the buttons' actions, the long-press timer),
//   and what the screen does around the sale (the click on "NAKİT", the cart, the notice);
//   BM_ScanToPaint: one more unit of a line scanned with the keyboard wedge into a 50-line cart,
//   until the cart list has painted again;
//   BM_ScanToPaint_Baseline: the same cart operation on the cart state holder alone;
//   BM_ScanToPaint_PaintFloor: the same cart operation, then the lines the list shows painted
//   as plainly as QPainter paints them (each card, its texts unshaped-before and uncut, the
//   stepper) on an image of the list's size: the floor of a scan that must paint its lines. It
//   leaves out what the screen paints besides (the count, the total, the payment buttons).
// Receipts and the click are off, so both sides of a pair write the same rows.

#include "../infrastructure/bench_shop.h"
#include "screen_bench.h"

#include "config/theme/app_colors.h"
#include "domain/models/product_entity.h"
#include "domain/utils/number_formatting.h"
#include "infrastructure/database/gateway/db_gateway_impl.h"
#include "infrastructure/network/api_client.h"
#include "presentation/pages/sales/cart_line_delegate.h"
#include "presentation/pages/sales/cart_line_model.h"
#include "presentation/pages/sales/cart_panel.h"
#include "presentation/pages/sales/checkout_section.h"
#include "presentation/pages/sales/sale_completion.h"
#include "presentation/pages/sales/sales_page.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/cash_payment_dialog.h"
#include "presentation/widgets/keypad.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/app/network_providers.h"
#include "providers/app/shell_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/catalog/product_providers.h"
#include "providers/sales/sales_controller_providers.h"
#include "providers/sales/sales_flow_controller.h"
#include "providers/settings/settings_providers.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace korvane {
namespace {

constexpr int kSaleLines = 20;
constexpr int kCartLines = 50;

struct Counter
{
    bench::BenchShop base;
    std::unique_ptr<DbGatewayImpl> gateway;
    Container *container = nullptr;
    std::shared_ptr<SalesFlowNotifier> flow;
    std::unique_ptr<AppNotificationHost> host;
    SalesPage *page = nullptr;
    bench::PaintCounter paints;
    QList<ProductEntity> pieces;
    QList<ProductEntity> weighed;
    int next = 0;

    Counter()
    {
        gateway = std::make_unique<DbGatewayImpl>(base.database());
        for (int i = 0; i < kCartLines + 10; ++i) {
            const bool isWeighed = i >= kCartLines;
            Json row = Json::object();
            row["id"] = QStringLiteral("86900010%1").arg(i, 5, 10, QLatin1Char('0'));
            row["name"] = QStringLiteral("Ürün %1").arg(i);
            row["category"] = QStringLiteral("Genel");
            row["price"] = 10.0 + i;
            row["quantity"] = 1'000'000;
            row["sale_type"] = isWeighed ? "weighed" : "piece";
            row["created_at"] = "2026-01-01T10:00:00.000";
            row["updated_at"] = "2026-01-01T10:00:00.000";
            gateway->insert(QStringLiteral("products"), row);
            (isWeighed ? weighed : pieces).push_back(ProductEntity::fromMap(row));
        }
        const AuthUser owner(AuthUser::Fields { .id = QStringLiteral("u1"),
                                                .name = QStringLiteral("Ayşe"),
                                                .role = UserRole::owner });
        container = &base.startContainer(
                { apiClientProvider.overrideWithValue(
                          std::make_shared<ApiClient>(QStringLiteral("http://127.0.0.1:9/api/v1"))),
                  currentUserProvider.overrideWithValue(
                          std::make_shared<std::optional<AuthUser>>(owner)) });
        container->read(settingsRepositoryProvider)->getSettings(); // the row exists
        gateway->rawUpdate(QStringLiteral("UPDATE settings SET print_receipt = 0, "
                                          "sound_notification_enabled = 0"));
        container->invalidate(settingsNotifierProvider);
        container->read(activeShellIndexProvider)->setState(1);
        flow = container->read(salesFlowProvider);
        container->read(salesControllerProvider);
        page = new SalesPage(*container);
        host = std::make_unique<AppNotificationHost>(page);
        host->resize(1366, 768);
        host->show();
        bench::turnUntil([&] {
            return !container->read(salesProductsControllerProvider)->state().isLoading()
                    && page->canHandleBarcodeScan();
        });
        page->cartPanel()->list()->viewport()->installEventFilter(&paints);
    }

    ~Counter() { host.reset(); }

    static Counter &instance() { return bench::runInstance<Counter>(); }

    // Ten pieces twice and ten weighed 1.250 kg, as the sale's lines.
    void fillSaleCart()
    {
        flow->clearCart();
        for (int i = 0; i < kSaleLines / 2; ++i) {
            flow->addToCart(pieces[i]);
            flow->addToCart(pieces[i]);
            flow->addMeasuredToCart(weighed[i], 1250);
        }
    }

    QList<SaleItemInput> saleLines() const
    {
        QList<SaleItemInput> lines;
        for (int i = 0; i < kSaleLines / 2; ++i) {
            lines.push_back({ .productId = pieces[i].id,
                              .productName = pieces[i].name,
                              .quantity = 2,
                              .saleQuantity = 2,
                              .unitPrice = pieces[i].price });
            lines.push_back({ .productId = weighed[i].id,
                              .productName = weighed[i].name,
                              .quantity = 1250,
                              .saleQuantity = 1.25,
                              .unitPrice = weighed[i].price });
        }
        return lines;
    }

    void clearNotices()
    {
        while (host->shown())
            host->showNext();
    }

    // "NAKİT", the total on the keypad, "Tamamla", and the sale's notice.
    void payThroughScreen()
    {
        const double total = page->checkout()->inputs().total;
        page->checkout()->cashButton()->click();
        CashPaymentDialog *cash = nullptr;
        bench::turnUntil(
                [&] { return (cash = host->findChild<CashPaymentDialog *>()) != nullptr; });
        cash->keypad()->setInput(QString::number(total, 'f', 2));
        cash->completeButton()->click();
        bench::turnUntil([&] {
            return host->shown()
                    && host->shown()->text.startsWith(QStringLiteral("Satış kaydedildi"));
        });
    }

    // Waits until the cash dialog from the last sale has gone, outside the timing.
    void settle()
    {
        bench::turnUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return host->findChild<CashPaymentDialog *>() == nullptr
                    && !page->completion()->isRunning();
        });
        clearNotices();
    }

    void fillScanCart()
    {
        flow->clearCart();
        for (const ProductEntity &p : pieces)
            flow->addToCart(p);
    }

    // One more of a line, scanned as the keyboard wedge types it, until the list painted it.
    void scanToPaint()
    {
        const QString code = pieces[next++ % kCartLines].id;
        const int before = paints.paints;
        bench::wedgeType(host->windowHandle(), code);
        bench::turnUntil([&] { return paints.paints > before; });
    }
};

void BM_ScreenSale(benchmark::State &state)
{
    Counter &counter = Counter::instance();
    for (auto _ : state) {
        state.PauseTiming();
        counter.settle();
        counter.fillSaleCart();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        counter.payThroughScreen();
    }
    counter.settle();
}
void BM_ScreenSale_Baseline(benchmark::State &state)
{
    Counter &counter = Counter::instance();
    const QList<SaleItemInput> lines = counter.saleLines();
    double total = 0;
    for (const SaleItemInput &line : lines)
        total += line.amountCents() / 100.0;
    const auto controller = counter.container->read(salesControllerProvider);
    // A key used before would replay its sale instead of writing one.
    static int round = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
                controller->createSale({},
                                       QStringLiteral("bench-sale-%1").arg(++round),
                                       lines,
                                       QStringLiteral("cash"),
                                       std::nullopt,
                                       0,
                                       total));
}

// What the plain dialog is made of, taken once outside the timing: the sheets as a real cash
// dialog holds them, its size in its card and its chip row's height, the fonts, texts and icons.
struct PlainCashDialogParts
{
    QSize size;
    int chipRowHeight = 0;
    QString headerSheet, boxSheet, chipRowSheet, chipSheet, keypadSheet, exactSheet, completeSheet;
    QFont titleFont, dueFont, receivedCaptionFont, receivedFont, changeFont;
    QColor dueColor, captionColor;
    QString dueText, exactText;
    QStringList chipTexts;
    QPixmap money;
    QIcon close, backspace, check;

    PlainCashDialogParts(QWidget *host, double total)
    {
        CashPaymentDialog *real = CashPaymentDialog::open(host, total, nullptr);
        size = real->size();
        auto *chipRow = real->findChild<QScrollArea *>(QStringLiteral("cashChips"));
        chipRowHeight = chipRow->height();
        headerSheet = real->findChild<QFrame *>(QStringLiteral("cashHeader"))->styleSheet();
        boxSheet = real->findChild<QFrame *>(QStringLiteral("cashReceivedBox"))->styleSheet();
        chipRowSheet = chipRow->styleSheet();
        chipSheet = chipRow->widget()->styleSheet();
        keypadSheet = real->keypad()->styleSheet();
        exactSheet = real->exactButton()->styleSheet();
        completeSheet = real->completeButton()->styleSheet();
        real->dismiss();
        bench::turnUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return host->findChild<CashPaymentDialog *>() == nullptr;
        });

        titleFont = KitText::font(AppTextStyle::titleMedium, QFont::Bold);
        dueFont = KitText::font(AppTextStyle::bodyMedium);
        receivedCaptionFont = KitText::font(AppTextStyle::bodyLarge);
        receivedFont = KitText::font(AppTextStyle::headlineMedium, QFont::Bold);
        changeFont = KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold);
        dueColor = AppTypography::color(AppTextStyle::bodyMedium);
        captionColor = AppTypography::color(AppTextStyle::bodyLarge);
        dueText = QStringLiteral("Tahsil edilecek: ") + NumberFormatting::plainLira(total);
        exactText = QStringLiteral("Tam Tutar\n") + NumberFormatting::plainLira(total);
        for (double option : CashPaymentDialog::quickCashOptions(total))
            chipTexts.push_back(QStringLiteral("₺") + CashPaymentDialog::quickCashText(option));
        money = KitIcon::pixmap(
                QStringLiteral("money"), AppColors::primary, 28, host->devicePixelRatioF());
        close = KitIcon::icon(QStringLiteral("close"), AppColors::ink, 22);
        backspace = KitIcon::icon(QStringLiteral("backspace"), AppColors::error, 24);
        check = KitIcon::icon(QStringLiteral("check"), Qt::white, 20);
    }
};

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    label->setPalette(palette);
    return label;
}

// The cash dialog's widgets as plain Qt builds them, in `dialog`; returns the received label.
QLabel *buildPlainCashDialog(QWidget *dialog, const PlainCashDialogParts &parts)
{
    dialog->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    auto *header = new QFrame(dialog);
    header->setObjectName(QStringLiteral("cashHeader"));
    header->setStyleSheet(parts.headerSheet);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(18, 14, 10, 14);
    headerRow->setSpacing(12);
    auto *icon = new QLabel(header);
    icon->setPixmap(parts.money);
    headerRow->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
            plainLabel(QStringLiteral("Nakit Ödeme"), parts.titleFont, AppColors::ink, header));
    titles->addWidget(plainLabel(parts.dueText, parts.dueFont, parts.dueColor, header));
    headerRow->addLayout(titles, 1);
    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("cashClose"));
    close->setIcon(parts.close);
    close->setIconSize(QSize(22, 22));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setAutoRaise(true);
    headerRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(12);
    column->addLayout(body);

    auto *box = new QFrame(dialog);
    box->setObjectName(QStringLiteral("cashReceivedBox"));
    box->setProperty("receivedState", QStringLiteral("empty"));
    box->setStyleSheet(parts.boxSheet);
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 12, 16, 12);
    boxColumn->setSpacing(4);
    auto *receivedRow = new QHBoxLayout;
    receivedRow->addWidget(plainLabel(
            QStringLiteral("Alınan"), parts.receivedCaptionFont, parts.captionColor, box));
    receivedRow->addStretch(1);
    QLabel *received = plainLabel(QStringLiteral("₺0"), parts.receivedFont, AppColors::hint, box);
    received->setObjectName(QStringLiteral("cashReceived"));
    receivedRow->addWidget(received);
    boxColumn->addLayout(receivedRow);
    auto *changeLine = new QWidget(box);
    auto *changeRow = new QHBoxLayout(changeLine);
    changeRow->setContentsMargins(0, 0, 0, 0);
    changeRow->setSpacing(4);
    changeRow->addStretch(1);
    changeRow->addWidget(new QLabel(changeLine));
    QLabel *change = plainLabel(QString(), parts.changeFont, AppColors::primary, changeLine);
    change->setObjectName(QStringLiteral("cashChange"));
    changeRow->addWidget(change);
    QSizePolicy keepRoom = changeLine->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    changeLine->setSizePolicy(keepRoom);
    changeLine->setVisible(false);
    boxColumn->addWidget(changeLine);
    body->addWidget(box);

    auto *scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("cashChips"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(parts.chipRowSheet);
    auto *strip = new QWidget;
    strip->setStyleSheet(parts.chipSheet);
    auto *chips = new QHBoxLayout(strip);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    for (const QString &text : parts.chipTexts) {
        auto *chip = new QPushButton(text, strip);
        chip->setCheckable(true);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chips->addWidget(chip);
    }
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(parts.chipRowHeight);
    body->addWidget(scroll);

    auto *keypad = new QWidget(dialog);
    keypad->setStyleSheet(parts.keypadSheet);
    auto *grid = new QGridLayout(keypad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    const char *const keys[] = { "7", "8", "9", "4", "5", "6", "1", "2", "3", ".", "0", "" };
    for (int i = 0; i < 12; ++i) {
        auto *key = new QPushButton(QString::fromLatin1(keys[i]), keypad);
        key->setFixedHeight(Keypad::kKeyHeight);
        key->setFocusPolicy(Qt::NoFocus);
        key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        grid->addWidget(key, i / 3, i % 3);
        if (i == 11) {
            key->setIcon(parts.backspace);
            key->setIconSize(QSize(24, 24));
            key->setObjectName(QStringLiteral("backspace"));
        }
    }
    body->addWidget(keypad);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto *exact = new QPushButton(parts.exactText, dialog);
    exact->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    exact->setStyleSheet(parts.exactSheet);
    auto *complete = new QPushButton(QStringLiteral("Tamamla"), dialog);
    complete->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    complete->setStyleSheet(parts.completeSheet);
    complete->setIcon(parts.check);
    buttons->addWidget(exact, 1);
    buttons->addWidget(complete, 1);
    body->addLayout(buttons);
    return received;
}

void BM_ScreenSale_DialogFloor(benchmark::State &state)
{
    Counter &counter = Counter::instance();
    counter.settle();
    const QList<SaleItemInput> lines = counter.saleLines();
    double total = 0;
    for (const SaleItemInput &line : lines)
        total += line.amountCents() / 100.0;
    QWidget *host = counter.host.get();
    const PlainCashDialogParts parts(host, total);
    const QRect card(QPoint((host->width() - parts.size.width()) / 2,
                            (host->height() - parts.size.height()) / 2),
                     parts.size);
    const QString amount = QStringLiteral("₺") + QString::number(total, 'f', 2);
    const auto controller = counter.container->read(salesControllerProvider);
    static int round = 0;
    for (auto _ : state) {
        auto *dialog = new QWidget(host);
        QLabel *received = buildPlainCashDialog(dialog, parts);
        dialog->setGeometry(card);
        dialog->show();
        received->setText(amount);
        dialog->hide();
        benchmark::DoNotOptimize(
                controller->createSale({},
                                       QStringLiteral("bench-floor-sale-%1").arg(++round),
                                       lines,
                                       QStringLiteral("cash"),
                                       std::nullopt,
                                       0,
                                       total));
        // As the real dialog, it goes with its deferred delete, after the timing.
        state.PauseTiming();
        delete dialog;
        state.ResumeTiming();
    }
}

void BM_ScanToPaint(benchmark::State &state)
{
    Counter &counter = Counter::instance();
    counter.fillScanCart();
    counter.settle();
    for (auto _ : state)
        counter.scanToPaint();
    counter.clearNotices();
}
void BM_ScanToPaint_Baseline(benchmark::State &state)
{
    Counter &counter = Counter::instance();
    counter.fillScanCart();
    for (auto _ : state)
        counter.flow->addToCart(counter.pieces[counter.next++ % kCartLines]);
}

// One cart line as a bare delegate would paint it: the same shapes and texts, nothing kept.
void paintBareCartLine(QPainter &painter, const QRect &cell, const QModelIndex &index)
{
    const bool weighed = index.data(CartLineModel::WeighedRole).toBool();
    const CartLineDelegate::Geometry g = CartLineDelegate::geometry(cell, weighed);
    const QFont bold = KitText::font(AppTextStyle::bodyLarge, QFont::Bold);
    painter.setPen(Qt::NoPen);
    painter.setBrush(index.data(CartLineModel::HighlightColorRole).value<QColor>());
    painter.drawRoundedRect(g.card, 12, 12);
    painter.setFont(bold);
    painter.setPen(AppColors::ink);
    painter.drawText(QRect(g.name.left(), g.name.top(), g.name.width(), 20),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     index.data(Qt::DisplayRole).toString());
    painter.setFont(KitText::font(AppTextStyle::bodyMedium));
    painter.setPen(AppColors::muted);
    painter.drawText(g.details,
                     Qt::AlignLeft | Qt::AlignVCenter,
                     index.data(CartLineModel::UnitPriceTextRole).toString() + QStringLiteral(" × ")
                             + index.data(CartLineModel::QuantityTextRole).toString());
    painter.setFont(bold);
    painter.drawText(g.details,
                     Qt::AlignRight | Qt::AlignVCenter,
                     index.data(CartLineModel::LineTotalTextRole).toString());
    if (weighed)
        return;
    painter.setPen(QPen(AppColors::border, 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(g.minus.united(g.plus).adjusted(0, 0, -1, -1), 10, 10);
    for (const QRect &button : { g.minus, g.plus }) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 20));
        painter.drawRoundedRect(button.adjusted(4, 4, -4, -4), 8, 8);
        painter.setPen(QPen(AppColors::ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(button.center() + QPoint(-7, 0), button.center() + QPoint(7, 0));
    }
    painter.drawLine(g.plus.center() + QPoint(0, -7), g.plus.center() + QPoint(0, 7));
    painter.setPen(AppColors::ink);
    painter.drawText(
            g.quantity, Qt::AlignCenter, index.data(CartLineModel::StepperTextRole).toString());
}

void BM_ScanToPaint_PaintFloor(benchmark::State &state)
{
    Counter &counter = Counter::instance();
    counter.fillScanCart();
    const QListView *list = counter.page->cartPanel()->list();
    const CartLineModel *model = counter.page->cartPanel()->model();
    QImage image(list->viewport()->size(), QImage::Format_RGB32);
    const int shown = image.height() / CartLineDelegate::kLineHeight + 1;
    for (auto _ : state) {
        counter.flow->addToCart(counter.pieces[counter.next++ % kCartLines]);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int row = 0; row < std::min(shown, model->rowCount()); ++row)
            paintBareCartLine(painter,
                              QRect(0,
                                    row * CartLineDelegate::kLineHeight,
                                    image.width(),
                                    CartLineDelegate::kLineHeight),
                              model->index(row));
    }
}

BENCHMARK(BM_ScreenSale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenSale_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenSale_DialogFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanToPaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanToPaint_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanToPaint_PaintFloor)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvane
