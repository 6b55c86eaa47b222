// Grabs every kit component offscreen (see support/widget_screenshot.h for where the PNGs go)
// and checks the few pixels that show the theme is in force.
#include "config/theme/app_colors.h"
#include "infrastructure/migration/cutoff_maintenance_state.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/bottom_sheet.h"
#include "presentation/widgets/cutoff_maintenance_banner.h"
#include "presentation/widgets/error_fallback_card.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/ios_divider.h"
#include "presentation/widgets/keypad.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_chip.h"
#include "presentation/widgets/korvane_section_header.h"
#include "presentation/widgets/korvane_status_badge.h"
#include "presentation/widgets/korvane_surface.h"
#include "presentation/widgets/money_field.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/quantity_field.h"
#include "presentation/widgets/settings_page_ui_helpers.h"
#include "support/test_support.h"
#include "support/widget_screenshot.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace korvane {
namespace {

// Close enough to `expected` for antialiased and blended pixels.
::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance = 6)
{
    // The distance is the largest difference in any one channel, not a sum: (10, 10, 10) against
    // (16, 4, 10) gives 6 and still passes at the default tolerance. Alpha is not compared.
    const int d = qMax(
            qAbs(actual.red() - expected.red()),
            qMax(qAbs(actual.green() - expected.green()), qAbs(actual.blue() - expected.blue())));
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
            << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

// The point is given in the child's own coordinates. `root` must be the widget that was grabbed
// and an ancestor of `child`, because mapTo walks up the parents. The mapped point is used
// directly as an image pixel, which fits a grab with one pixel per widget unit.
QColor pixelAt(const QImage &image, QWidget *root, QWidget *child, QPoint inChild)
{
    return image.pixelColor(child->mapTo(root, inChild));
}

// A page-grey backdrop holding `content`, as screens place the kit.
QWidget *onPage(QWidget *content, int margin = 16)
{
    // The page is made without a parent, so the caller owns it. Adding `content` to the layout
    // makes it a child of the page, and from then on it is deleted with the page.
    auto *page = new QWidget();
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(content);
    // The stretch takes the spare height. Without it the content would be pulled out over the
    // whole grab, and the points measured from widget heights would land elsewhere.
    layout->addStretch(1);
    return page;
}

TEST(KitScreenshots, surfaceHeaderBadgesAndChips)
{
    auto *column = new QWidget();
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(16);
    auto *add = new QPushButton(QStringLiteral("Yeni Ürün"));
    layout->addWidget(
            new KorvaneSectionHeader(QStringLiteral("Ürünler"), QStringLiteral("Korvane OS"), add));
    auto *surfaceText
            = KitText::label(QStringLiteral("Günlük ciro ₺12.450,00"), AppTextStyle::bodyLarge);
    auto *surface = new KorvaneSurface(surfaceText);
    layout->addWidget(surface);
    auto *badges = new QHBoxLayout();
    auto *paid = new KorvaneStatusBadge(QStringLiteral("Ödendi"), AppColors::primary);
    auto *cancelled = new KorvaneStatusBadge(QStringLiteral("İptal"), AppColors::error);
    badges->addWidget(paid);
    badges->addWidget(new KorvaneStatusBadge(QStringLiteral("Kısmi Ödeme"), AppColors::warning));
    badges->addWidget(cancelled);
    badges->addStretch(1);
    // Widgets in a row have no parent until the row joins the column's layout, which hands them to
    // `column`.
    layout->addLayout(badges);
    auto *chips = new QHBoxLayout();
    auto *today = new KorvaneChip(QStringLiteral("Bugün"));
    today->setChecked(true);
    auto *week = new KorvaneChip(QStringLiteral("Bu Hafta"));
    chips->addWidget(today);
    chips->addWidget(week);
    chips->addWidget(new KorvaneChip(QStringLiteral("Bu Ay")));
    chips->addStretch(1);
    layout->addLayout(chips);
    // From here the page owns the whole tree. The raw pointers kept above stay valid until the
    // test ends, which the pixel checks rely on.
    std::unique_ptr<QWidget> page(onPage(column));

    const QImage image = test::grabToPng(page.get(), QSize(640, 360), QStringLiteral("kit_basics"));
    // The middle of the top edge is sampled because it is clear of the corners. The tolerance is
    // 12 instead of 6 since a thin line may be blended with its surroundings.
    EXPECT_TRUE(near(pixelAt(image, page.get(), surface, QPoint(surface->width() / 2, 0)),
                     AppColors::border,
                     12));
    EXPECT_TRUE(near(pixelAt(image, page.get(), surface, QPoint(surface->width() - 20, 8)),
                     AppColors::surface));
    // A red badge: pale red behind red text.
    const QColor behind = pixelAt(image, page.get(), cancelled, QPoint(3, cancelled->height() / 2));
    // Only the tint's direction is checked, so the exact blend may vary: (252, 232, 232) passes
    // with a lead of 20, while a white or grey pixel has a lead of 0 and fails.
    EXPECT_GT(behind.red(), behind.green() + 10) << "a red tint behind the red badge";
    // Four pixels in at mid height falls left of the caption. The same spot is read on the checked
    // and the unchecked chip, so the pair shows that checking alone changes the fill.
    EXPECT_TRUE(near(pixelAt(image, page.get(), today, QPoint(4, today->height() / 2)),
                     AppColors::primaryContainer));
    EXPECT_TRUE(near(pixelAt(image, page.get(), week, QPoint(4, week->height() / 2)),
                     AppColors::pageBackground));
    EXPECT_TRUE(near(pixelAt(image, page.get(), add, QPoint(6, add->height() / 2)),
                     AppColors::primary));
    // This pixel lies in the 16 pixel margin set by onPage, so it shows the backdrop itself and no
    // part of the column.
    EXPECT_TRUE(near(image.pixelColor(2, 2), AppColors::pageBackground));
}

TEST(KitScreenshots, narrowSectionHeader)
{
    auto *header = new KorvaneSectionHeader(QStringLiteral("Müşteriler"),
                                            QStringLiteral("Korvane OS"),
                                            new QPushButton(QStringLiteral("Yeni Müşteri")));
    std::unique_ptr<QWidget> page(onPage(header));
    test::grabToPng(page.get(), QSize(380, 200), QStringLiteral("kit_section_header_narrow"));
    // Asked after the grab, once the header has its real width. The page is 380 wide and its two
    // margins take 32, which leaves 348 for the header, too little to keep the button beside the
    // title.
    EXPECT_FALSE(header->actionsBeside());
}

TEST(KitScreenshots, themedControls)
{
    auto *column = new QWidget();
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(12);
    auto *buttons = new QHBoxLayout();
    auto *filled = new QPushButton(QStringLiteral("Kaydet"));
    auto *outlined = new QPushButton(QStringLiteral("Vazgeç"));
    // The look is chosen by a dynamic property, set before the widget is first shown. A Qt style
    // sheet does not re-evaluate a property selector by itself when the value changes later, so a
    // later change would need a repolish.
    outlined->setProperty("kind", QStringLiteral("outlined"));
    auto *text = new QPushButton(QStringLiteral("Detaylar"));
    text->setProperty("kind", QStringLiteral("text"));
    auto *disabled = new QPushButton(QStringLiteral("Tamamla"));
    // No kind is set here, just as on `filled`, so the two buttons differ only in being enabled
    // and the colour checks below compare that state alone.
    disabled->setEnabled(false);
    for (QPushButton *b : { filled, outlined, text, disabled })
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    auto *name = new QLineEdit();
    name->setPlaceholderText(QStringLiteral("Müşteri adı"));
    layout->addWidget(name);
    auto *failed = new QLineEdit(QStringLiteral("0555"));
    failed->setProperty("error", true);
    layout->addWidget(failed);
    auto *checks = new QHBoxLayout();
    auto *check = new QCheckBox(QStringLiteral("Fiş yazdır"));
    check->setChecked(true);
    checks->addWidget(check);
    checks->addWidget(new QCheckBox(QStringLiteral("SMS gönder")));
    // Both radio buttons end up as children of `column`, and Qt makes radio buttons with the same
    // parent exclusive, so only one of them can be checked in the picture.
    auto *radio = new QRadioButton(QStringLiteral("Nakit"));
    radio->setChecked(true);
    checks->addWidget(radio);
    checks->addWidget(new QRadioButton(QStringLiteral("Kart")));
    checks->addStretch(1);
    layout->addLayout(checks);
    auto *tabs = new QTabBar();
    tabs->addTab(QStringLiteral("Ürünler"));
    tabs->addTab(QStringLiteral("Depolar"));
    layout->addWidget(tabs);
    std::unique_ptr<QWidget> page(onPage(column));

    const QImage image = test::grabToPng(page.get(), QSize(640, 360), QStringLiteral("kit_theme"));
    EXPECT_TRUE(near(pixelAt(image, page.get(), filled, QPoint(8, filled->height() / 2)),
                     AppColors::primary));
    EXPECT_TRUE(near(pixelAt(image, page.get(), disabled, QPoint(8, disabled->height() / 2)),
                     AppColors::border));
    // This is a lower bound, not an exact height, so a taller font does not fail it.
    EXPECT_GE(filled->height(), 44);
    EXPECT_TRUE(near(
            pixelAt(image, page.get(), name, QPoint(name->width() / 2, 0)), AppColors::border, 12));
    EXPECT_TRUE(near(pixelAt(image, page.get(), failed, QPoint(failed->width() / 2, 0)),
                     AppColors::error,
                     30));
}

TEST(KitScreenshots, numberEntry)
{
    auto *column = new QWidget();
    auto *layout = new QVBoxLayout(column);
    auto *money = new MoneyField();
    // Money is shown with two decimals and a comma, so 150.5 appears as 150,50. The second field
    // is left unset to picture the empty state.
    money->setValue(150.5);
    layout->addWidget(money);
    auto *empty = new MoneyField();
    layout->addWidget(empty);
    auto *kg = new QuantityField();
    kg->setSuffix(QStringLiteral("kg"));
    kg->setQuantity(1.25);
    layout->addWidget(kg);
    auto *keypad = new Keypad();
    // The keypad's input is text with a point as its decimal mark, unlike the two field types
    // above, which display a comma.
    keypad->setInput(QStringLiteral("37.5"));
    // As in the payment dialogs, on white.
    layout->addWidget(new KorvaneSurface(keypad));
    std::unique_ptr<QWidget> page(onPage(column));
    test::grabToPng(page.get(), QSize(360, 480), QStringLiteral("kit_number_entry"));
    // The key is looked up by its caption, and its height is read after the grab, when the layout
    // has settled. It must equal the constant exactly, so the layout may neither stretch nor
    // squeeze the keys.
    EXPECT_EQ(keypad->key(QStringLiteral("7"))->height(), Keypad::kKeyHeight);
}

TEST(KitScreenshots, notificationStrip)
{
    auto *screen = onPage(KitText::label(QStringLiteral("Satış ekranı"), AppTextStyle::bodyLarge));
    // The host is built before the first notification because show is called on the class, not on
    // this object, and the notifications have to reach a host that exists.
    AppNotificationHost host(screen);
    AppNotification saved;
    saved.text = QStringLiteral("Satış kaydedildi (₺125,00)");
    saved.duration = std::chrono::milliseconds(0);
    saved.action = AppNotificationAction { QStringLiteral("Fatura Kes"), [] {}, std::nullopt };
    // The order of the three calls matters: the first takes the strip, and the other two wait
    // behind it in the order they were shown.
    AppNotificationHost::show(saved);
    AppNotification failed;
    failed.text = QStringLiteral("Yazıcıya ulaşılamadı");
    failed.backgroundColor = AppColors::error;
    AppNotificationHost::show(failed);
    AppNotification third;
    third.text = QStringLiteral("Senkronizasyon tamamlandı");
    AppNotificationHost::show(third);

    QImage image = test::grabToPng(&host, QSize(720, 240), QStringLiteral("kit_notification"));
    // Just inside the strip's left edge, held to the middle of the top.
    const auto edge = [&] {
        // The strip is looked up again at every call because its position can change with the text
        // it carries. Its x counts from its parent, so it serves as an image column only while
        // that parent starts at the host's left edge.
        return QPoint(host.findChild<QWidget *>(QStringLiteral("notificationStrip"))->x() + 4, 20);
    };
    EXPECT_TRUE(near(image.pixelColor(edge()), AppColors::inverseSurface));
    // Three were shown and one is on the strip, so 3 - 1 = 2 are waiting.
    EXPECT_EQ(host.findChild<QLabel *>(QStringLiteral("notificationWaiting"))->text(),
              QStringLiteral("+2"));
    // Moves on to the second notification, the one that set its own background. The first set none
    // and got the default colour checked above.
    host.showNext();
    image = test::grabToPng(&host, QSize(720, 240), QStringLiteral("kit_notification_coloured"));
    EXPECT_TRUE(near(image.pixelColor(edge()), AppColors::error));
}

TEST(KitScreenshots, bottomSheetAndDialogs)
{
    QWidget host;
    host.setAutoFillBackground(true);
    host.resize(900, 640);
    auto *content = new QWidget();
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 0, 24, 24);
    layout->addWidget(KitText::label(QStringLiteral("Kategori Seç"), AppTextStyle::headlineSmall));
    layout->addWidget(KitText::label(QStringLiteral("Tüm ürünler"), AppTextStyle::bodyLarge));
    layout->addWidget(new QPushButton(QStringLiteral("Uygula")));
    auto *sheet = new BottomSheet(&host, content);
    // A child stays invisible while its parent is hidden, so the host is shown before the sheet
    // opens.
    host.show();
    sheet->open();
    QImage image = test::grabToPng(&host, host.size(), QStringLiteral("kit_bottom_sheet"));
    // The scrim dims the page; the sheet's panel is white.
    EXPECT_LT(image.pixelColor(4, 4).lightness(), 140);
    const QRect panel = sheet->panel()->geometry();
    // QRect::bottom() is top + height - 1, so a panel flush with the bottom of the 640 high host
    // ends at 639.
    EXPECT_EQ(panel.bottom(), host.height() - 1);
    EXPECT_LE(panel.width(), BottomSheet::kMaxWidth);
    EXPECT_TRUE(near(image.pixelColor(panel.left() + 40, panel.top() + 6), AppColors::surface));
    // The QPointer turns null when the sheet is deleted, so it can be tested after reject where
    // the raw pointer could dangle.
    QPointer<BottomSheet> closing = sheet;
    sheet->reject();
    // The null test comes first so that a deleted sheet is never dereferenced. The sheet has to be
    // seen hidden before it is gone.
    ASSERT_TRUE(test::waitUntil([&] { return closing && closing->isHidden(); }));
    // A deleteLater() waits for control to return to the event loop. This call delivers the
    // pending deletions for all objects at once, so the check below does not depend on timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closing.isNull());

    OverlayDialogOptions rule;
    // The host's width decides the form: at 900 it is at least 861 and the dialog is a card, at
    // 700 it is below and the dialog fills the host. The 720 limit on the card leaves the host's
    // corner uncovered at 900.
    rule.cardFromWidth = 861;
    rule.maxCardSize = QSize(720, 860);
    auto *form = new QWidget();
    auto *formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(24, 24, 24, 24);
    formLayout->addWidget(
            KitText::label(QStringLiteral("Yeni Müşteri"), AppTextStyle::headlineSmall));
    formLayout->addWidget(new QLineEdit());
    formLayout->addStretch(1);
    auto *dialog = new OverlayDialog(&host, form, rule);
    dialog->open();
    // The scrim keeps 55 % of each channel of the page, so a grey of about 245 comes out as 245 ×
    // 0.55 ≈ 135.
    image = test::grabToPng(&host, host.size(), QStringLiteral("kit_overlay_dialog_card"));
    EXPECT_TRUE(dialog->isCard());
    // Black at 45 % over the page grey.
    EXPECT_TRUE(near(image.pixelColor(4, 4), QColor(135, 136, 135), 8));
    // The same open dialog is grabbed at a new size, so it must change its form while it is
    // showing. The corner pixel then belongs to the dialog and no longer to the dimmed page.
    image = test::grabToPng(&host, QSize(700, 640), QStringLiteral("kit_overlay_dialog_full"));
    EXPECT_FALSE(dialog->isCard());
    EXPECT_TRUE(near(image.pixelColor(4, 4), AppColors::surface));
    dialog->reject();
}

TEST(KitScreenshots, settingsPage)
{
    auto *body = new QWidget();
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(SettingsPageUiHelpers::buildSectionHeader(QStringLiteral("İŞLETME")));
    QWidget *threeRows = SettingsPageUiHelpers::buildRoundedCard(
            { SettingsPageUiHelpers::buildCategoryRow(
                      QStringLiteral("shield"), QStringLiteral("İşletme Bilgileri"), {}),
              SettingsPageUiHelpers::buildCategoryRow(
                      QStringLiteral("lock"), QStringLiteral("Kullanıcılar"), {}),
              SettingsPageUiHelpers::buildSwitchRow(true, {}) });
    layout->addWidget(threeRows);
    layout->addWidget(SettingsPageUiHelpers::buildSectionHeader(QStringLiteral("SİSTEM")));
    QWidget *oneRow
            = SettingsPageUiHelpers::buildRoundedCard({ SettingsPageUiHelpers::buildCategoryRow(
                    QStringLiteral("hourglass"), QStringLiteral("Yedekleme"), {}) });
    layout->addWidget(oneRow);
    FullScreenSettingsPage page(QStringLiteral("Ayarlar"), body, {}, true);

    const QImage image = test::grabToPng(&page, QSize(1200, 560), QStringLiteral("kit_settings"));
    // Dividers go between rows and not after the last one, so three rows have two and a single row
    // has none. findChildren searches the whole subtree, so a divider added inside a row would
    // also be counted.
    EXPECT_EQ(threeRows->findChildren<IOSDivider *>().size(), 2);
    EXPECT_EQ(oneRow->findChildren<IOSDivider *>().size(), 0);
    // The maximum width includes a 16 pixel margin on each side, which makes the body 32 narrower.
    EXPECT_EQ(body->width(), FullScreenSettingsPage::kMaxContentWidth - 32);
    // The content column is centred in the 1200 wide page and the body starts 16 inside it. mapTo
    // is used because x() would count from the body's direct parent, not from the page.
    EXPECT_EQ(body->mapTo(&page, QPoint()).x(),
              (1200 - FullScreenSettingsPage::kMaxContentWidth) / 2 + 16);
    EXPECT_TRUE(near(image.pixelColor(4, 4), AppColors::surface)); // app bar
    EXPECT_TRUE(near(image.pixelColor(4, 300), AppColors::pageBackground)); // page
    EXPECT_EQ(page.appBar()->height(), 56);
}

TEST(KitScreenshots, fallbackCardAndMaintenanceBanners)
{
    ErrorFallbackCard card(QStringLiteral("abc"));
    // The reference is pinned to a literal, so any change in how the card forms it for this text
    // fails here.
    EXPECT_EQ(card.reference(), QStringLiteral("ERR-131F88"));
    test::grabToPng(&card, QSize(480, 260), QStringLiteral("kit_error_fallback"));

    struct Shot
    {
        // Serves both as the trace text and as the PNG's name, so it must be unique and plain
        // Latin-1.
        const char *name;
        CutoffMaintenanceState state;
        QColor fill;
    };
    CutoffMaintenanceState locked;
    locked.phase = CutoffMaintenancePhase::locked;
    locked.reason = QStringLiteral("Core Next geçişi");
    CutoffMaintenanceState draining;
    draining.phase = CutoffMaintenancePhase::draining;
    draining.activeWriteCount = 3;
    CutoffMaintenanceState failed;
    failed.phase = CutoffMaintenancePhase::error;
    // The fills are written out as numbers rather than taken from AppColors, so a change to a
    // banner colour has to be repeated here.
    const Shot shots[] = {
        { "kit_banner_locked", locked, QColor(0x1E, 0x29, 0x3B) },
        { "kit_banner_draining", draining, QColor(0xD9, 0x77, 0x06) },
        { "kit_banner_error", failed, QColor(0x99, 0x1B, 0x1B) },
    };
    for (const Shot &shot : shots) {
        SCOPED_TRACE(shot.name);
        auto *banner = new CutoffMaintenanceBanner(nullptr);
        banner->setState(shot.state);
        // With no margin the banner starts at the page's left edge, so column 20 in the image is
        // also column 20 in the banner. The page deletes the banner at the end of each round, and
        // every state gets a fresh one.
        std::unique_ptr<QWidget> page(onPage(banner, 0));
        const QImage image
                = test::grabToPng(page.get(), QSize(720, 110), QString::fromLatin1(shot.name));
        // Between the box's left edge and its icon.
        EXPECT_TRUE(near(image.pixelColor(20, banner->y() + banner->height() / 2), shot.fill, 10));
    }
}

} // namespace
} // namespace korvane
