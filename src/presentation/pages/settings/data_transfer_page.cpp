/*
 * Builds a settings page from a fixed table of rows picked by mode, and starts the task behind
 * whichever row is clicked. The constructor turns the table into titled cards of row buttons, and
 * each click hands the row's title to one dispatcher. From there control goes to the router, to
 * the export dialog, or to another page laid over the window. The title text is the only link
 * between table, button lookup and dispatcher, so it has to be the same in all three.
 */
#include "presentation/pages/settings/data_transfer_page.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "platform/container/container.h"
#include "platform/router/router.h"
#include "presentation/pages/auth/access_guard.h"
#include "presentation/pages/settings/backup_manage_page.h"
#include "presentation/pages/settings/contact_import_page.h"
#include "presentation/pages/settings/export_progress_dialog.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/settings_page_ui_helpers.h"
#include "providers/app/router_providers.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <limits>

namespace korvane {
namespace {

// One entry of the table. `title` is the label and also the key: it becomes the button's object
// name and is what `openRow` compares, so rewording it here alone leaves a row that does nothing
// when clicked. Rows sharing a `section` must stand next to each other, because the constructor
// starts a new card whenever the text changes.
struct DataTransferRow
{
    QString section;
    QString icon;
    QColor color;
    QString title;
    QString description;
};

// Both lists are built once, on the first call, and live until the program ends, so the returned
// reference and references to its rows stay valid. Any mode other than `transfer` yields the
// backup list.
const QList<DataTransferRow> &dataTransferRows(DataManagementMode mode)
{
    static const QList<DataTransferRow> transfer {
        { QStringLiteral("İÇE AKTARMA SEÇENEKLERİ"), QStringLiteral("cloud_download"),
          AppColors::info, QStringLiteral("Buluttan Hazır Katalog İçe Aktar"),
          QStringLiteral("15.173 ürün ve görsellerden oluşan hazır kataloğu VPS üzerinden indirir.") },
        { QStringLiteral("İÇE AKTARMA SEÇENEKLERİ"), QStringLiteral("inventory"), AppColors::primary,
          QStringLiteral("Ürün Kataloğu İçe Aktar (.zip / .xlsx)"),
          QStringLiteral("Excel tablosu veya ZIP arşivi üzerinden ürünleri yükler.") },
        { QStringLiteral("İÇE AKTARMA SEÇENEKLERİ"), QStringLiteral("person_add"),
          QColor(0x7C, 0x3A, 0xED), QStringLiteral("Rehberden Müşteri Aktar"),
          QStringLiteral("Cihazdaki kişileri müşteri olarak içeri yükler.") },
        { QStringLiteral("DIŞARI AKTARMA & YEDEKLEME"), QStringLiteral("upload"), AppColors::warning,
          QStringLiteral("Ürün Kataloğu Dışarı Aktar (.zip)"),
          QStringLiteral("Mevcut kataloğu Excel tablosu ve görsellerle yedekler.") },
    };
    static const QList<DataTransferRow> backup {
        { QStringLiteral("YEDEKLEME VE GERİ YÜKLEME"), QStringLiteral("restore"), AppColors::primary,
          QStringLiteral("Yedekleme ve Geri Yükleme"),
          QStringLiteral("Uygulama veritabanını yedekler veya geri yükler.") },
    };
    return mode == DataManagementMode::transfer ? transfer : backup;
}

// A whole-row tap target: coloured icon, title over a one-line description, chevron.
class DataTransferRowButton : public QAbstractButton
{
public:
    // Lays out the row and names the button after the title, which is how `DataTransferPage::row`
    // finds it again.
    explicit DataTransferRowButton(const DataTransferRow &row)
    {
        setObjectName(row.title);
        setCursor(Qt::PointingHandCursor);
        // Repaints the button when the pointer enters or leaves, which `paintEvent` relies on to
        // show and remove the highlight.
        setAttribute(Qt::WA_Hover);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->setSpacing(12);
        auto *badge = new QLabel;
        badge->setFixedSize(40, 40);
        badge->setAlignment(Qt::AlignCenter);
        // The badge background is the row's own colour at alpha 28 of 255, about 11 %. HexArgb
        // keeps that alpha in the style sheet: the contact row's 7C3AED becomes #1c7c3aed, where
        // the plain name() would drop it and give a solid square the same colour as the icon.
        QColor pale = row.color;
        pale.setAlpha(28);
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;")
                                     .arg(pale.name(QColor::HexArgb)));
        badge->setPixmap(KitIcon::pixmap(row.icon, row.color, 22, devicePixelRatioF()));
        layout->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel *title = KitText::label(row.title, KitText::font(AppTextStyle::titleSmall, QFont::DemiBold),
                                       AppColors::ink);
        title->setWordWrap(true);
        texts->addWidget(title);
        QLabel *description = KitText::label(row.description, KitText::font(AppTextStyle::bodySmall),
                                             AppColors::muted);
        description->setWordWrap(true);
        texts->addWidget(description);
        layout->addLayout(texts, 1);
        auto *chevron = new QLabel;
        chevron->setPixmap(KitIcon::pixmap(QStringLiteral("chevron_right"), AppColors::muted, 20,
                                           devicePixelRatioF()));
        layout->addWidget(chevron);
        // Lets presses on the icon or texts land on the button itself. This has to come last: the
        // labels become children of the button only once their layouts are attached to it, and
        // `findChildren` sees nothing before that.
        for (QLabel *child : findChildren<QLabel *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    // Title and description wrap, so a narrower row needs more height; the layout works out how
    // much for the given width.
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    // Paints nothing at rest, so whatever lies behind the row shows through. A pressed row takes
    // the border colour even while hovered, since `isDown` is tested first.
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse() && !isDown())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), isDown() ? AppColors::border : AppColors::pageBackground);
    }
};

} // namespace

QString DataTransferPage::titleFor(DataManagementMode mode)
{
    return mode == DataManagementMode::transfer ? QStringLiteral("Veri Aktarımı")
                                                : QStringLiteral("Yedekleme ve Geri Yükleme");
}

// Stacks the introduction and the section cards into one body, then hands that to the frame, whose
// close signal is passed on as this page's own.
DataTransferPage::DataTransferPage(Container &container, DataManagementMode mode, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("dataTransferPage"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);

    // The introduction.
    auto *intro = new QWidget;
    intro->setObjectName(QStringLiteral("dataTransferIntro"));
    intro->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the background and rounding to this widget; a bare declaration would
    // also apply to the labels inside it.
    intro->setStyleSheet(QStringLiteral("#dataTransferIntro { background: #E9F6EF; border-radius: "
                                        "14px; }"));
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(16, 16, 16, 16);
    introRow->setSpacing(14);
    auto *introIcon = new QLabel;
    introIcon->setPixmap(KitIcon::pixmap(mode == DataManagementMode::transfer
                                                 ? QStringLiteral("cloud_sync")
                                                 : QStringLiteral("shield_check"),
                                         AppColors::primary, 32, devicePixelRatioF()));
    introRow->addWidget(introIcon, 0, Qt::AlignTop);
    auto *introTexts = new QVBoxLayout;
    introTexts->setSpacing(4);
    QLabel *introTitle = KitText::label(titleFor(mode), KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                        AppColors::onPrimaryContainer);
    introTitle->setObjectName(QStringLiteral("dataTransferIntroTitle"));
    introTexts->addWidget(introTitle);
    QLabel *introText = KitText::label(
            mode == DataManagementMode::transfer
                    ? QStringLiteral("Ürün ve müşteri verilerini kontrollü biçimde içeri veya "
                                     "dışarı aktarın.")
                    : QStringLiteral("İşletme verilerinizin yedeğini oluşturun ve gerektiğinde "
                                     "geri yükleyin."),
            KitText::font(AppTextStyle::bodyMedium), AppColors::ink);
    introText->setObjectName(QStringLiteral("dataTransferIntroText"));
    introText->setWordWrap(true);
    introTexts->addWidget(introText);
    introRow->addLayout(introTexts, 1);
    column->addWidget(intro);

    // The sections, in the order of their rows.
    QString section;
    QList<QWidget *> cardRows;
    // Emits the gathered rows as one headed card and empties the list. It reads `section` by
    // reference, so it must run before `section` moves on to the next name. With no rows gathered
    // it adds nothing, which covers the first pass of the loop.
    const auto flush = [&] {
        if (cardRows.isEmpty())
            return;
        column->addSpacing(12);
        column->addWidget(SettingsPageUiHelpers::buildSectionHeader(section));
        column->addWidget(SettingsPageUiHelpers::buildRoundedCard(cardRows));
        cardRows.clear();
    };
    // For the transfer list, the first row flushes nothing, the fourth flushes a card of three
    // import rows, and the call after the loop emits the last card with the single export row.
    for (const DataTransferRow &row : dataTransferRows(mode)) {
        if (row.section != section) {
            flush();
            section = row.section;
        }
        auto *button = new DataTransferRowButton(row);
        const QString title = row.title;
        connect(button, &QAbstractButton::clicked, this, [this, title] { openRow(title); });
        cardRows << button;
    }
    flush();
    column->addStretch();

    m_frame = new FullScreenSettingsPage(titleFor(mode), body, {}, true);
    connect(m_frame, &FullScreenSettingsPage::closeRequested, this,
            &DataTransferPage::closeRequested);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
}

// Searches all descendants by object name and returns null when this mode has no such row. The
// cast skips other kinds of button that share the name; it is a `dynamic_cast` because the row
// class has no Q_OBJECT for `qobject_cast` to work with.
QWidget *DataTransferPage::row(const QString &title) const
{
    for (auto *button : findChildren<QAbstractButton *>(title)) {
        if (dynamic_cast<DataTransferRowButton *>(button))
            return button;
    }
    return nullptr;
}

// Shows `page` over the top-level window and returns the overlay. A tap outside does not close it,
// so the caller must connect the page's close signal to the overlay's `accept`.
HostOverlay *DataTransferPage::openFullScreen(QWidget *page)
{
    OverlayDialogOptions options;
    // The largest int is a width no window reaches, so the card form never takes over from full
    // screen.
    options.cardFromWidth = std::numeric_limits<int>::max();
    options.closeOnBackdropTap = false;
    auto *overlay = new OverlayDialog(window(), page, options);
    overlay->open();
    return overlay;
}

// Compares the title with each known row in turn; an unknown title does nothing. Both catalogue
// imports go to the same route, and only the `source=cloud` query tells them apart.
void DataTransferPage::openRow(const QString &title)
{
    if (title == QStringLiteral("Buluttan Hazır Katalog İçe Aktar")) {
        m_container.read(routerProvider)->push(AppRoutes::catalogImport
                                               + QStringLiteral("?source=cloud"));
    } else if (title == QStringLiteral("Ürün Kataloğu İçe Aktar (.zip / .xlsx)")) {
        m_container.read(routerProvider)->push(AppRoutes::catalogImport);
    } else if (title == QStringLiteral("Rehberden Müşteri Aktar")) {
        auto *page = new ContactImportPage(m_container);
        HostOverlay *overlay = openFullScreen(page);
        connect(page, &ContactImportPage::closeRequested, overlay, &HostOverlay::accept);
    } else if (title == QStringLiteral("Ürün Kataloğu Dışarı Aktar (.zip)")) {
        ExportProgressDialog::open(this, m_container);
    } else if (title == QStringLiteral("Yedekleme ve Geri Yükleme")) {
        // The callback may run after this page has been destroyed. The guarded pointer is null by
        // then, so the backup page is not opened; capturing `this` would leave a dangling pointer.
        QPointer<DataTransferPage> self(this);
        // The backup page is created only inside the callback, so nothing of it exists until the
        // access check calls back.
        AccessGuard::requireAdminAccess(
                this, m_container,
                [self](const QString &, const QString &) {
                    if (!self)
                        return;
                    auto *page = new BackupManagePage(self->m_container);
                    HostOverlay *overlay = self->openFullScreen(page);
                    connect(page, &BackupManagePage::closeRequested, overlay,
                            &HostOverlay::accept);
                },
                QStringLiteral("Yedekleme Yönetimi"));
    }
}

} // namespace korvane
