/*
 * Walks the user through importing a product catalogue from a zip or xlsx file: choose, analyse,
 * preview with options, write, result. The page's state lives in plain members; coroutines and
 * click handlers change them and then call refresh, which copies them into the widgets and picks
 * the visible view. Analysis and import go through the controller read from the container, while a
 * cloud run first downloads an archive and then enters analysis by itself. Coroutines hold the
 * page through a QPointer and check it after each wait, since the page may be gone by then. A
 * downloaded archive belongs to the page and is cleaned up when it leaves.
 */
#include "presentation/pages/settings/catalog_import_wizard_page.h"

#include "config/theme/app_colors.h"
#include "domain/services/detached_task.h"
#include "platform/container/container.h"
#include "platform/errors/diagnostics.h"
#include "platform/shell/file_picker.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/desktop_file_picker.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/product_image.h"
#include "presentation/widgets/product_image_locator.h"
#include "presentation/widgets/product_image_painter.h"
#include "presentation/widgets/step_bar.h"
#include "providers/app/network_providers.h"
#include "providers/catalog/dataset_import_controller.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace korvane {
namespace {

// Upper limit for the card; on a wider page the stretches beside it take up the rest, so 1000 px
// leaves about 150 px on each side.
constexpr int kCardWidth = 700;
// Page width in pixels below which the step bar gives way to a one-line label and a small bar.
// Exactly 600 still shows the step bar.
constexpr int kNarrowWidth = 600;
// The stack holds the five steps, then these two.
constexpr int kDownloadView = 5;
constexpr int kErrorView = 6;
// Shown in the pick area in place of the name of the downloaded file, whose path is kept
// separately in m_selectedPath.
const QString kDownloadedName = QStringLiteral("Korvane-Hazir-Katalog.zip");

// One line of the checklist shown during analysis. The threshold is the progress fraction, on a
// scale where 1.0 is complete, at which the line becomes active.
struct Milestone
{
    // UTF-8 bytes holding Turkish letters, so it has to be read with QString::fromUtf8.
    const char *label;
    double threshold;
};
// buildAnalysisStep makes one label per entry and refresh pairs label and entry by index, so the
// order here is the order on screen. The thresholds are compared with the fraction that
// analyzeFile reports and have to follow its stages.
const Milestone kMilestones[] = { { "Dosyayı ve arşivi denetle", 0.02 },
                                  { "Excel ve görselleri bul", 0.08 },
                                  { "Excel tablosunu aç", 0.62 },
                                  { "Ürün satırlarını oku", 0.88 } };

// The position of a name is also its step number and its view's index in the stack. The size of
// the list sets the range of the narrow bar and the total in "Adım 1/5".
const QStringList &stepNames()
{
    static const QStringList names { QStringLiteral("Dosya Seç"), QStringLiteral("Çözümle"),
                                     QStringLiteral("Önizleme"), QStringLiteral("Aktar"),
                                     QStringLiteral("Sonuç") };
    return names;
}

// Wrapping is on because the card has a limited width and the texts are full sentences; without it
// a long line would push the card's minimum width up.
QLabel *wizardText(const QString &text, AppTextStyle style, QWidget *parent,
                   const QColor &color = AppColors::ink)
{
    QLabel *label = KitText::label(text, style, parent);
    label->setWordWrap(true);
    KitText::setColor(label, color);
    return label;
}

// One colour drives the whole box: text and border use it as given, the background is a much
// lighter shade of it. The caller sets the text later, in refresh.
QLabel *noticeBox(const QColor &color, QWidget *parent)
{
    auto *box = new QLabel(parent);
    box->setWordWrap(true);
    box->setContentsMargins(12, 10, 12, 10);
    box->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 8px;"
                                      " background: %2; }")
                               .arg(color.name(), color.lighter(190).name()));
    return box;
}

// The range of 1000 gives steps of a tenth of a percent; callers pass the fraction times 1000, so
// 0.5 becomes 500.
QProgressBar *wizardBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    return bar;
}

// Creates an empty step with the common margins. The layout comes back through the reference
// parameter, so whatever the caller's pointer held before is overwritten.
QWidget *page(QWidget *parent, QVBoxLayout *&layout)
{
    auto *w = new QWidget(parent);
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    return w;
}

// Turns a caught exception into text for the user. Call it with std::current_exception() inside
// the catch block, where that still refers to the error being handled.
QString errorText(const std::exception_ptr &error)
{
    return ErrorInfo::from(error).text;
}

} // namespace

// Builds all seven views up front and only then calls refresh, because refresh writes to widgets
// from every one of them. A cloud run starts its download after that.
CatalogImportWizardPage::CatalogImportWizardPage(Container &container, bool fromCloud,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_fromCloud(fromCloud)
    , m_picker(std::make_shared<DesktopFilePicker>(this))
{
    setObjectName(QStringLiteral("catalogImportWizardPage"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QList<StepBar::Step> steps;
    // Paired with stepNames by index in the loop below, so both lists need the same length and
    // order.
    const QStringList icons { QStringLiteral("upload_file"), QStringLiteral("search"),
                              QStringLiteral("visibility"), QStringLiteral("cloud_download"),
                              QStringLiteral("check_circle") };
    for (int i = 0; i < stepNames().size(); ++i)
        steps.append({ stepNames()[i], icons[i] });
    m_stepBar = new StepBar(std::move(steps), body);
    column->addWidget(m_stepBar, 0, Qt::AlignHCenter);

    m_narrow = new QWidget(body);
    auto *narrowColumn = new QVBoxLayout(m_narrow);
    narrowColumn->setContentsMargins(0, 0, 0, 0);
    m_narrowLabel = wizardText(QString(), AppTextStyle::titleSmall, m_narrow);
    m_narrowBar = wizardBar(m_narrow);
    // Replaces the range of 1000 set by wizardBar: this bar counts whole steps, from 1 to 5.
    m_narrowBar->setRange(0, stepNames().size());
    narrowColumn->addWidget(m_narrowLabel);
    narrowColumn->addWidget(m_narrowBar);
    column->addWidget(m_narrow);

    auto *card = new QWidget(body);
    card->setObjectName(QStringLiteral("catalogImportCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card itself, so the white background and the rounding do not spread
    // to the widgets inside it.
    card->setStyleSheet(QStringLiteral("#catalogImportCard { background: white; border-radius: 12px; }"));
    card->setMaximumWidth(kCardWidth);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    // Has to exist before the build functions run, since each of them uses it as the parent of its
    // page.
    m_stack = new QStackedWidget(card);
    cardLayout->addWidget(m_stack);
    // The order of these calls is a contract: the first five indexes equal the values of m_step,
    // and the last two equal kDownloadView and kErrorView. Inserting a view in between would make
    // showView open the wrong one.
    m_stack->addWidget(buildFileStep());
    m_stack->addWidget(buildAnalysisStep());
    m_stack->addWidget(buildPreviewStep());
    m_stack->addWidget(buildImportStep());
    m_stack->addWidget(buildResultStep());
    m_stack->addWidget(buildDownloadView());
    m_stack->addWidget(buildErrorView());
    // With a vertical policy of Maximum the card does not grow past its size hint, which showView
    // keeps equal to the height of the current view.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *cardRow = new QHBoxLayout;
    cardRow->addStretch();
    cardRow->addWidget(card, 1);
    cardRow->addStretch();
    column->addLayout(cardRow);
    column->addStretch();

    m_frame = new FullScreenSettingsPage(QStringLiteral("Katalog İçe Aktarma Sihirbazı"), body, {},
                                         true, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    connect(m_frame, &FullScreenSettingsPage::closeRequested, this, [this] {
        // Leaving while a run writes would drop what it reports; the run finishes first.
        if (!isBusy())
            leave();
    });

    // Created stopped; startAnalysis starts it and the analysis coroutine stops it. It serves only
    // the elapsed time shown during analysis.
    m_clock = new QTimer(this);
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &CatalogImportWizardPage::tickClock);
    refresh();
    // The zero timer lets the constructor return and its caller finish setting up the page before
    // the download begins. With the page as context, the call is dropped if the page is destroyed
    // first.
    if (m_fromCloud)
        QTimer::singleShot(0, this, &CatalogImportWizardPage::downloadCloudCatalog);
}

// Covers a page destroyed without going through leave; after leave the path is already empty. A
// download still under way is not known here yet, and its coroutine removes the file itself when
// it finds the page gone.
CatalogImportWizardPage::~CatalogImportWizardPage()
{
    // The ready catalogue was only ever this screen's; a file the user chose is theirs.
    CloudCatalogService::cleanup(m_downloadedFilePath);
}

// Affects the next pick only: a dialog already open keeps the old picker alive through the shared
// pointer its coroutine holds.
void CatalogImportWizardPage::setFilePicker(std::shared_ptr<FilePicker> picker)
{
    m_picker = std::move(picker);
}

QWidget *CatalogImportWizardPage::buildFileStep()
{
    QVBoxLayout *layout = nullptr;
    QWidget *w = page(m_stack, layout);
    layout->addWidget(wizardText(QStringLiteral("Katalog Dosyası Seçin"), AppTextStyle::titleLarge, w));
    layout->addWidget(wizardText(
            QStringLiteral("Ayrıştırma yapmak için ürün bilgilerini içeren bir Excel (.xlsx) veya "
                           "ürün görselleriyle paketlenmiş bir ZIP (.zip) dosyası yükleyin."),
            AppTextStyle::bodyMedium, w, AppColors::muted));
    // Text and colours are left out here because refresh sets them, depending on whether a file
    // has been chosen.
    m_pickArea = new QPushButton(w);
    m_pickArea->setObjectName(QStringLiteral("catalogPickArea"));
    m_pickArea->setFixedHeight(160);
    m_pickArea->setCursor(Qt::PointingHandCursor);
    connect(m_pickArea, &QPushButton::clicked, this, &CatalogImportWizardPage::pickFile);
    layout->addWidget(m_pickArea);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("İptal Et"), w);
    connect(cancel, &QPushButton::clicked, this, &CatalogImportWizardPage::leave);
    m_analyse = new QPushButton(QStringLiteral("Çözümlemeyi Başlat"), w);
    m_analyse->setDefault(true);
    connect(m_analyse, &QPushButton::clicked, this, &CatalogImportWizardPage::startAnalysis);
    buttons->addWidget(cancel);
    buttons->addStretch();
    buttons->addWidget(m_analyse);
    layout->addLayout(buttons);
    return w;
}

// The labels start empty and are filled by refresh from the progress members. The checklist rows
// are appended in table order so that row i belongs to kMilestones[i].
QWidget *CatalogImportWizardPage::buildAnalysisStep()
{
    QVBoxLayout *layout = nullptr;
    QWidget *w = page(m_stack, layout);
    layout->addWidget(wizardText(QStringLiteral("Katalog Dosyası Çözümleniyor"),
                                 AppTextStyle::titleLarge, w));
    m_analysisStatusLabel = wizardText(QString(), AppTextStyle::bodyMedium, w, AppColors::muted);
    layout->addWidget(m_analysisStatusLabel);
    m_analysisBar = wizardBar(w);
    layout->addWidget(m_analysisBar);
    m_analysisLine = wizardText(QString(), AppTextStyle::bodySmall, w, AppColors::muted);
    layout->addWidget(m_analysisLine);
    for (const Milestone &m : kMilestones) {
        QLabel *row = wizardText(QString::fromUtf8(m.label), AppTextStyle::bodyMedium, w);
        m_milestones.append(row);
        layout->addWidget(row);
    }
    return w;
}

// Lays out what the analysis found above the import options. The figures and notices come from
// m_parsed through refresh, while the check boxes and radio buttons hold the user's choices
// themselves and are read only when the import starts.
QWidget *CatalogImportWizardPage::buildPreviewStep()
{
    QVBoxLayout *layout = nullptr;
    QWidget *w = page(m_stack, layout);
    layout->addWidget(wizardText(QStringLiteral("Önizleme ve İçe Aktarma Seçenekleri"),
                                 AppTextStyle::titleLarge, w));
    m_tiles = wizardText(QString(), AppTextStyle::titleMedium, w, AppColors::onPrimaryContainer);
    m_tiles->setObjectName(QStringLiteral("catalogTiles"));
    layout->addWidget(m_tiles);
    // Which sheet the rows came from, so a workbook of several sheets holds no surprise.
    m_sheetNotice = wizardText(QString(), AppTextStyle::bodyMedium, w, AppColors::muted);
    layout->addWidget(m_sheetNotice);
    m_skippedWarning = noticeBox(AppColors::warning, w);
    layout->addWidget(m_skippedWarning);
    m_refusedRows = noticeBox(AppColors::warning, w);
    layout->addWidget(m_refusedRows);
    layout->addWidget(wizardText(QStringLiteral("İçe Aktarma Stratejisi"), AppTextStyle::titleMedium, w));

    // Adds a check box to the given layout and registers it in m_options, where option() finds it
    // by its text. That makes the text a key as well as a label: it must be unique among the
    // options.
    auto addOption = [&](const QString &text, const QString &subtitle, bool on, QWidget *into,
                         QVBoxLayout *where) {
        auto *box = new QCheckBox(text, into);
        // Set before the signal is connected, so building the page does not trigger refresh while
        // later views, and the widgets refresh writes to, do not exist yet.
        box->setChecked(on);
        connect(box, &QCheckBox::toggled, this, &CatalogImportWizardPage::refresh);
        m_options.append(box);
        where->addWidget(box);
        if (!subtitle.isEmpty()) {
            QLabel *sub = wizardText(subtitle, AppTextStyle::bodySmall, into, AppColors::muted);
            sub->setContentsMargins(24, 0, 0, 0);
            where->addWidget(sub);
        }
    };
    addOption(QStringLiteral("Yeni Ürünleri Ekle"),
              QStringLiteral("Katalogda bulunup veritabanında olmayan yeni ürünleri kaydeder."), true,
              w, layout);
    addOption(QStringLiteral("Mevcut Ürünleri Güncelle"),
              QStringLiteral("Aynı barkoda sahip mevcut ürünleri yeni verilerle günceller."), true, w,
              layout);
    // Holds the choices that concern only products already in the database. refresh hides it as a
    // whole when updating is switched off; the boxes inside keep their state and reappear as the
    // user left them.
    m_updateDetails = new QWidget(w);
    auto *details = new QVBoxLayout(m_updateDetails);
    details->setContentsMargins(32, 0, 0, 0);
    details->setSpacing(8);
    addOption(QStringLiteral("Fiyatları Güncelle"), {}, true, m_updateDetails, details);
    addOption(QStringLiteral("Stok Miktarlarını Güncelle"), {}, false, m_updateDetails, details);
    addOption(QStringLiteral("Açıklamaları Güncelle"), {}, true, m_updateDetails, details);
    addOption(QStringLiteral("Görselleri Güncelle"), {}, true, m_updateDetails, details);
    details->addWidget(wizardText(QStringLiteral("Eşleşen Ürünlerde Stok Davranışı:"),
                                  AppTextStyle::bodyMedium, m_updateDetails));
    // The two radio buttons exclude each other because they share a parent. Moving one of them to
    // another widget would allow both to be on, and startImport looks only at m_merge.
    m_merge = new QRadioButton(QStringLiteral("Mevcut Stoka Ekle (Topla)"), m_updateDetails);
    m_replace = new QRadioButton(QStringLiteral("Yeni Stokla Değiştir (Üzerine Yaz)"), m_updateDetails);
    m_replace->setChecked(true);
    details->addWidget(m_merge);
    details->addWidget(m_replace);
    layout->addWidget(m_updateDetails);
    addOption(QStringLiteral("Eşleşmeyen Ürünleri Pasifleştir (Riskli!)"),
              QStringLiteral("Excel listesinde bulunmayan veritabanındaki tüm eski aktif ürünleri "
                             "pasif hale getirir."),
              false, w, layout);

    auto *buttons = new QHBoxLayout;
    m_backToFile = new QPushButton(QStringLiteral("Geri Git"), w);
    // Changes the step only. The chosen file, the analysis result and the options stay, so the
    // analysis can be started again at once.
    connect(m_backToFile, &QPushButton::clicked, this, [this] {
        m_step = chooseFile;
        refresh();
    });
    m_import = new QPushButton(QStringLiteral("İçe Aktarmayı Başlat"), w);
    m_import->setDefault(true);
    connect(m_import, &QPushButton::clicked, this, &CatalogImportWizardPage::startImport);
    buttons->addWidget(m_backToFile);
    buttons->addStretch();
    buttons->addWidget(m_import);
    layout->addLayout(buttons);
    return w;
}

QWidget *CatalogImportWizardPage::buildImportStep()
{
    QVBoxLayout *layout = nullptr;
    QWidget *w = page(m_stack, layout);
    layout->addWidget(wizardText(QStringLiteral("Katalog Veritabanına Yazılıyor"),
                                 AppTextStyle::titleLarge, w));
    m_importStatusLabel = wizardText(QString(), AppTextStyle::bodyMedium, w, AppColors::muted);
    layout->addWidget(m_importStatusLabel);
    m_importBar = wizardBar(w);
    layout->addWidget(m_importBar);
    m_importPercent = wizardText(QString(), AppTextStyle::bodySmall, w, AppColors::muted);
    layout->addWidget(m_importPercent);
    layout->addStretch();
    return w;
}

QWidget *CatalogImportWizardPage::buildResultStep()
{
    QVBoxLayout *layout = nullptr;
    QWidget *w = page(m_stack, layout);
    layout->addWidget(wizardText(QStringLiteral("İçe Aktarma Tamamlandı!"), AppTextStyle::titleLarge,
                                 w, AppColors::primary));
    layout->addWidget(wizardText(QStringLiteral("Seçilen katalog başarıyla sisteme aktarıldı ve "
                                                "veritabanı kayıtları güncellendi."),
                                 AppTextStyle::bodyMedium, w, AppColors::muted));
    m_imageWarning = noticeBox(AppColors::warning, w);
    layout->addWidget(m_imageWarning);
    m_resultCounts = wizardText(QString(), AppTextStyle::bodyLarge, w);
    // The counts are written with bold and colour tags in refresh, so the format is fixed rather
    // than left to the label's own detection.
    m_resultCounts->setTextFormat(Qt::RichText);
    layout->addWidget(m_resultCounts);
    m_finish = new QPushButton(QStringLiteral("Sihirbazı Kapat"), w);
    connect(m_finish, &QPushButton::clicked, this, &CatalogImportWizardPage::leave);
    layout->addWidget(m_finish, 0, Qt::AlignRight);
    layout->addStretch();
    return w;
}

QWidget *CatalogImportWizardPage::buildDownloadView()
{
    QVBoxLayout *layout = nullptr;
    QWidget *w = page(m_stack, layout);
    auto *symbol = new QLabel(w);
    symbol->setPixmap(KitIcon::pixmap(QStringLiteral("cloud_download"), AppColors::primary, 56,
                                      devicePixelRatioF()));
    layout->addWidget(symbol, 0, Qt::AlignHCenter);
    QLabel *title = wizardText(QStringLiteral("Hazır Katalog Buluttan İndiriliyor"),
                               AppTextStyle::titleLarge, w);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    m_downloadStatusLabel = wizardText(QString(), AppTextStyle::bodyMedium, w, AppColors::muted);
    m_downloadStatusLabel->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_downloadStatusLabel);
    m_downloadBar = wizardBar(w);
    layout->addWidget(m_downloadBar);
    m_downloadPercent = wizardText(QString(), AppTextStyle::bodySmall, w, AppColors::muted);
    m_downloadPercent->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_downloadPercent);
    layout->addStretch();
    return w;
}

// Has no step number of its own: refresh shows it whenever shownError returns a text, whatever
// m_step says. That lets the failing code set m_step to the place where the user should continue.
QWidget *CatalogImportWizardPage::buildErrorView()
{
    QVBoxLayout *layout = nullptr;
    QWidget *w = page(m_stack, layout);
    layout->addWidget(wizardText(QStringLiteral("Bir Hata Oluştu"), AppTextStyle::titleLarge, w,
                                 AppColors::error));
    m_errorText = noticeBox(AppColors::error, w);
    // Lets the user mark and copy the message, for instance to pass it on.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_errorText);
    m_retry = new QPushButton(QStringLiteral("Geri Git ve Tekrar Dene"), w);
    connect(m_retry, &QPushButton::clicked, this, &CatalogImportWizardPage::retry);
    layout->addWidget(m_retry, 0, Qt::AlignLeft);
    layout->addStretch();
    return w;
}

// Download and analysis failures share m_errorMessage and come first; an import failure is kept
// apart so that retry can tell them from each other and return to the preview.
QString CatalogImportWizardPage::shownError() const
{
    return !m_errorMessage.isEmpty() ? m_errorMessage : m_importErrorMessage;
}

// Compares the full text, so the caller must use exactly the string given to addOption. Returns
// null when nothing matches.
QCheckBox *CatalogImportWizardPage::option(const QString &text) const
{
    for (QCheckBox *box : m_options) {
        if (box->text() == text)
            return box;
    }
    return nullptr;
}

// Seconds alone below one minute, then minutes with seconds padded to two digits: 42 gives "42
// sn", and 65 gives "1 dk 05 sn" (65 / 60 = 1, 65 - 60 = 5).
QString CatalogImportWizardPage::elapsedLabel(qint64 seconds)
{
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds - 60 * minutes;
    if (minutes == 0)
        return QString::number(rest) + QStringLiteral(" sn");
    return QStringLiteral("%1 dk %2 sn").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

void CatalogImportWizardPage::pickFile()
{
    const QPointer<CatalogImportWizardPage> self(this);
    // The lambda captures nothing and takes everything as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would live in the lambda object, which is gone once
    // pickFile returns while the dialog may still be open.
    auto run = [](QPointer<CatalogImportWizardPage> self,
                  std::shared_ptr<FilePicker> picker) -> QCoro::Task<> {
        std::optional<QString> path;
        try {
            auto task = picker->pickFile(QStringLiteral("Katalog Dosyası Seçin"),
                                         { { QStringLiteral("Katalog dosyası"),
                                             { QStringLiteral("zip"), QStringLiteral("xlsx") } } });
            path = co_await task;
        } catch (...) {
            // Shown without touching the page, so the message appears even if the page was closed
            // in the meantime.
            AppNotificationHost::show({ .text = QStringLiteral("Dosya seçilemedi: ")
                                                + errorText(std::current_exception()),
                                        .backgroundColor = AppColors::error });
            co_return;
        }
        // An empty result leaves the previous choice untouched, so dismissing the dialog does not
        // lose a file picked earlier.
        if (!self || !path || path->isEmpty())
            co_return;
        const QFileInfo info(*path);
        self->m_selectedPath = *path;
        self->m_selectedName = info.fileName();
        self->m_selectedSize = info.size();
        self->m_errorMessage.clear();
        self->refresh();
    };
    runDetached(run(self, m_picker), QStringLiteral("CatalogImportWizardPage"));
}

// Fetches the archive and, on success, goes straight into analysis without a click on the file
// step. Also called by retry, so it resets progress, status and error before starting.
void CatalogImportWizardPage::downloadCloudCatalog()
{
    m_downloading = true;
    m_downloadProgress = 0.0;
    m_downloadStatus = QStringLiteral("Bulut kataloğuna bağlanılıyor...");
    m_errorMessage.clear();
    m_cloudService = createCloudCatalogService(m_container.read(apiClientProvider), m_cloudOptions);
    refresh();

    auto run = [](QPointer<CatalogImportWizardPage> self,
                  std::shared_ptr<CloudCatalogService> service) -> QCoro::Task<> {
        // May be called while the page is being torn down or after it, hence the check on each
        // call. The fraction stays at zero until the service reports one, which refresh shows as a
        // bar without a value.
        CloudCatalogProgress progress = [self](double fraction, const QString &status) {
            if (!self)
                return;
            self->m_downloadProgress = fraction;
            self->m_downloadStatus = status;
            self->refresh();
        };
        std::optional<CloudCatalogDownload> got;
        QString failure;
        try {
            auto task = service->download(progress);
            got = co_await task;
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (!self) {
            // Nobody is left to import it.
            if (got)
                CloudCatalogService::cleanup(got->filePath);
            co_return;
        }
        // Cleared before either branch refreshes, as refresh prefers the download view over the
        // current step for as long as this is set.
        self->m_downloading = false;
        if (!got) {
            // m_selectedPath is not set on this path. retry relies on it being empty to recognise
            // a failed download and start it again.
            self->m_errorMessage = failure;
            self->refresh();
            co_return;
        }
        // Stored twice on purpose: this member marks the file as the page's own to clean up, while
        // m_selectedPath is what analysis and import work on, whether the file was downloaded or
        // picked.
        self->m_downloadedFilePath = got->filePath;
        self->m_selectedPath = got->filePath;
        self->m_selectedName = kDownloadedName;
        self->m_selectedSize = got->bytesReceived;
        self->startAnalysis();
    };
    runDetached(run(QPointer<CatalogImportWizardPage>(this), m_cloudService),
                QStringLiteral("CatalogImportWizardPage"));
}

// Resets the progress state, starts the clock and hands the path to the controller. Ends on the
// preview with m_parsed filled, or on the file step with an error. Does nothing while no file is
// chosen.
void CatalogImportWizardPage::startAnalysis()
{
    if (m_selectedPath.isEmpty())
        return;
    m_step = analysing;
    m_analysing = true;
    m_analysisProgress = 0.0;
    m_analysisStatus = QStringLiteral("Dosya yükleniyor...");
    m_errorMessage.clear();
    m_analysisStartedAt = QDateTime::currentDateTimeUtc();
    m_analysisSeconds = 0;
    m_clock->start();
    refresh();

    auto run = [](QPointer<CatalogImportWizardPage> self, Container *container,
                  QString path) -> QCoro::Task<> {
        // Read before the first wait, so the raw container pointer is not needed once the
        // coroutine has been suspended.
        auto controller = container->read(datasetImportControllerProvider);
        CatalogProgress progress = [self](double p, const QString &status) {
            if (!self)
                return;
            self->m_analysisProgress = p;
            self->m_analysisStatus = status;
            self->refresh();
        };
        std::optional<ParsedCatalogData> data;
        QString failure;
        try {
            auto task = controller->analyzeFile(path, progress);
            data = co_await task;
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        if (!self)
            co_return;
        // The clock is stopped first and then ticked once by hand, so the elapsed time shown is
        // the final one and not that of the last full-second tick.
        self->m_clock->stop();
        self->tickClock();
        self->m_analysing = false;
        if (data) {
            self->m_parsed = std::move(*data);
            self->m_step = preview;
        } else {
            // Names the stage by the last status reported, followed by the error itself. If
            // nothing was reported yet, the stage is the "Dosya yükleniyor..." set at the start.
            self->m_errorMessage = QStringLiteral("İşlem “") + self->m_analysisStatus
                    + QStringLiteral("” aşamasında durdu.\n\n") + failure;
            // Not visible until the error is dismissed. The path is kept, so the user can start
            // the analysis again or pick another file.
            self->m_step = chooseFile;
        }
        self->refresh();
    };
    runDetached(run(QPointer<CatalogImportWizardPage>(this), &m_container, m_selectedPath),
                QStringLiteral("CatalogImportWizardPage"));
}

// Collects the options into a strategy and runs the import. The controller is given the file's
// path rather than m_parsed, so a downloaded archive has to stay on disk after the preview; it is
// removed only when the page goes away.
void CatalogImportWizardPage::startImport()
{
    if (m_selectedPath.isEmpty())
        return;
    m_step = importing;
    m_importing = true;
    m_importProgress = 0.0;
    m_importStatus = QStringLiteral("Veritabanı bağlantısı kuruluyor...");
    m_importErrorMessage.clear();
    refresh();

    ImportStrategy strategy;
    // The texts must match those in buildPreviewStep letter for letter: option() returns null for
    // an unknown text and the result is used directly here and in the lines below.
    strategy.addNewProducts = option(QStringLiteral("Yeni Ürünleri Ekle"))->isChecked();
    strategy.updateExistingProducts = option(QStringLiteral("Mevcut Ürünleri Güncelle"))->isChecked();
    // The detail boxes are read even when updating existing products is off and they are hidden,
    // so the strategy may carry updatePrices as true next to updateExistingProducts as false.
    strategy.updatePrices = option(QStringLiteral("Fiyatları Güncelle"))->isChecked();
    strategy.updateStock = option(QStringLiteral("Stok Miktarlarını Güncelle"))->isChecked();
    strategy.updateDescriptions = option(QStringLiteral("Açıklamaları Güncelle"))->isChecked();
    strategy.updateImages = option(QStringLiteral("Görselleri Güncelle"))->isChecked();
    strategy.deactivateMissingProducts
            = option(QStringLiteral("Eşleşmeyen Ürünleri Pasifleştir (Riskli!)"))->isChecked();
    strategy.duplicateResolution
            = m_merge->isChecked() ? DuplicateResolution::merge : DuplicateResolution::update;

    // The strategy is passed by value, so the run works with the choices as they were at the
    // click.
    auto run = [](QPointer<CatalogImportWizardPage> self, Container *container, QString path,
                  ImportStrategy strategy, bool readyCatalog) -> QCoro::Task<> {
        auto controller = container->read(datasetImportControllerProvider);
        CatalogProgress progress = [self](double p, const QString &status) {
            if (!self)
                return;
            self->m_importProgress = p;
            self->m_importStatus = status;
            self->refresh();
        };
        std::optional<QMap<QString, int>> counts;
        QString failure;
        try {
            auto task = controller->importFromFile(path, progress, strategy, readyCatalog);
            counts = co_await task;
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        // Comes before the check on the page because the caches are static and other screens draw
        // from them: an import that ends after the page is gone must still clear them. A failed
        // import leaves them alone.
        if (counts) {
            // Pictures are cached by reference; the new catalogue may reuse a name.
            ProductImage::clearCache();
            ProductImageLocator::clearCache();
            ProductImagePainter::clearCache();
        }
        if (!self)
            co_return;
        self->m_importing = false;
        if (counts) {
            self->m_importResult = *counts;
            self->m_step = result;
        } else {
            self->m_importErrorMessage = failure;
            // Returns to the preview so that the options can be changed and the import tried again
            // without a new analysis.
            self->m_step = preview;
        }
        self->refresh();
    };
    runDetached(run(QPointer<CatalogImportWizardPage>(this), &m_container, m_selectedPath,
                    strategy, m_fromCloud),
                QStringLiteral("CatalogImportWizardPage"));
}

// Chooses the way back by what failed. A cloud download that never produced a file is started
// again; any other download or analysis error leads to the file step; what remains is an import
// error, which leads to the preview. The first test must come first, as the second one also
// matches a failed download.
void CatalogImportWizardPage::retry()
{
    if (!m_errorMessage.isEmpty() && m_fromCloud && m_selectedPath.isEmpty()) {
        downloadCloudCatalog();
        return;
    }
    if (!m_errorMessage.isEmpty()) {
        m_errorMessage.clear();
        m_step = chooseFile;
    } else {
        m_importErrorMessage.clear();
        m_step = preview;
    }
    refresh();
}

// Removes the downloaded archive, forgets paths that pointed to it and asks to be closed. A file
// the user picked has a different path and is not touched.
void CatalogImportWizardPage::leave()
{
    CloudCatalogService::cleanup(m_downloadedFilePath);
    if (m_selectedPath == m_downloadedFilePath)
        m_selectedPath.clear();
    // Emptied before the signal, since a handler may destroy the page and the destructor would
    // then clean up the same path again. For the same reason nothing follows the signal.
    m_downloadedFilePath.clear();
    Q_EMIT closeRequested();
}

// Measures from the stored start time instead of counting ticks, so a late or skipped tick does
// not make the clock fall behind. UTC keeps a change to or from summer time out of the result.
void CatalogImportWizardPage::tickClock()
{
    if (m_analysisStartedAt.isValid())
        m_analysisSeconds = m_analysisStartedAt.secsTo(QDateTime::currentDateTimeUtc());
    refresh();
}

// Only the step indicator depends on the width, so the rest of refresh is not needed here.
void CatalogImportWizardPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refreshStepIndicator();
}

// Fills both forms of the indicator every time and shows one of them, so crossing the width limit
// needs no further update. m_step counts from zero: 2 gives "Adım 3/5 · Önizleme" and a bar value
// of 3.
void CatalogImportWizardPage::refreshStepIndicator()
{
    const bool narrow = width() < kNarrowWidth;
    m_stepBar->setVisible(!narrow);
    m_narrow->setVisible(narrow);
    m_stepBar->setCurrentIndex(m_step);
    m_narrowLabel->setText(QStringLiteral("Adım %1/%2 · %3")
                                   .arg(m_step + 1)
                                   .arg(stepNames().size())
                                   .arg(stepNames()[m_step]));
    m_narrowBar->setValue(m_step + 1);
}

// Works through the size policies: a stacked layout counts a page with the policy Ignored as
// having no height, so only the shown view contributes to the size hint. The layout is then told
// to ask again.
void CatalogImportWizardPage::showView(int index)
{
    // The card is as tall as the view it shows, not as the tallest of them.
    for (int i = 0; i < m_stack->count(); ++i)
        m_stack->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                          i == index ? QSizePolicy::Maximum : QSizePolicy::Ignored);
    m_stack->setCurrentIndex(index);
    m_stack->updateGeometry();
}

// Copies the state members into the widgets; call it after every change to them. It never sets the
// option boxes, so it cannot overrule the user or set off their toggled signal, which is connected
// to this method.
void CatalogImportWizardPage::refresh()
{
    refreshStepIndicator();
    const QString failure = shownError();
    // An error takes precedence over both the download and the current step. The other views are
    // not updated while it shows; the refresh that follows the clearing of the message catches up.
    if (!failure.isEmpty()) {
        m_errorText->setText(failure);
        showView(kErrorView);
        return;
    }
    showView(m_downloading ? kDownloadView : m_step);

    m_downloadStatusLabel->setText(m_downloadStatus);
    // No fraction yet: the bar moves without a value.
    m_downloadBar->setRange(0, m_downloadProgress > 0.0 ? 1000 : 0);
    m_downloadBar->setValue(int(m_downloadProgress * 1000));
    // Rounded to the nearest percent, with the sign in front as is usual in Turkish: 0.375 gives
    // "%38".
    m_downloadPercent->setText(m_downloadProgress > 0.0
                                       ? QStringLiteral("%") + QString::number(qRound(m_downloadProgress * 100))
                                       : QStringLiteral("Bağlantı kuruluyor"));

    const bool chosen = !m_selectedPath.isEmpty();
    // The size is converted from bytes with two decimals: 5242880 bytes gives "5.00 MB".
    m_pickArea->setText(chosen ? m_selectedName + QStringLiteral("\n")
                                         + QString::number(double(m_selectedSize) / 1048576.0, 'f', 2)
                                         + QStringLiteral(" MB")
                               : QStringLiteral("Tıklayın ve Dosya Seçin\nDesteklenen formatlar: .zip, .xlsx"));
    m_pickArea->setStyleSheet(QStringLiteral("QPushButton { border: 2px dashed %1; border-radius: 12px;"
                                             " background: %2; }")
                                      .arg(chosen ? AppColors::primary.name() : AppColors::border.name(),
                                           chosen ? AppColors::primaryContainer.name()
                                                  : AppColors::pageBackground.name()));
    m_analyse->setEnabled(chosen);

    m_analysisStatusLabel->setText(m_analysisStatus);
    m_analysisBar->setValue(int(m_analysisProgress * 1000));
    // Cut off, not rounded: 0.375 gives 37% here and 375 on the bar.
    m_analysisLine->setText(QString::number(int(m_analysisProgress * 100))
                            + QStringLiteral("% · Geçen süre: ") + elapsedLabel(m_analysisSeconds));
    for (int i = 0; i < m_milestones.size(); ++i) {
        const double threshold = kMilestones[i].threshold;
        // A line is active for 0.14 from its threshold and then counts as done. At 0.70 the first
        // two lines are done, the third (from 0.62 up to 0.76) is active and the last is still
        // open. Windows may overlap: at 0.10 the first two lines are both active.
        const bool done = m_analysisProgress >= threshold + 0.14;
        const bool active = !done && m_analysisProgress >= threshold;
        const QString label = QString::fromUtf8(kMilestones[i].label);
        m_milestones[i]->setText((done ? QStringLiteral("✓  ") : active ? QStringLiteral("●  ")
                                                                        : QStringLiteral("○  "))
                                 + label);
        KitText::setColor(m_milestones[i], done || active ? AppColors::primary : AppColors::hint);
        QFont font = m_milestones[i]->font();
        font.setBold(active);
        m_milestones[i]->setFont(font);
    }

    // Empty until an analysis has succeeded. After that the last result stays and is shown again,
    // even if a later analysis fails.
    if (m_parsed) {
        // Counts distinct names and leaves out rows without a category, so three rows with "A",
        // "A" and an empty category count as one.
        QSet<QString> categories;
        for (const CatalogRow &row : m_parsed->rows) {
            if (!row.category.isEmpty())
                categories.insert(row.category);
        }
        m_tiles->setText(QStringLiteral("Toplam Ürün: %1 adet    Paketli Görsel: %2 adet    "
                                        "Kategoriler: %3 adet")
                                 .arg(m_parsed->rows.size())
                                 .arg(m_parsed->images.size())
                                 .arg(categories.size()));
        m_sheetNotice->setText(m_parsed->sheetNotice);
        // Refused rows are named before anything is written, so the shop can mend the file.
        constexpr int shownReasons = 10;
        const auto &refused = m_parsed->refusedRows;
        QStringList lines { QString::number(refused.size())
                            + QStringLiteral(" satır içe aktarılmayacak:") };
        // At most ten reasons are listed, followed by a line for the rest: 13 refused rows give
        // the heading, ten reasons and "… ve 3 satır daha."
        for (int i = 0; i < std::min<int>(refused.size(), shownReasons); ++i)
            lines << refused[i].reason;
        if (refused.size() > shownReasons)
            lines << QStringLiteral("… ve %1 satır daha.").arg(refused.size() - shownReasons);
        m_refusedRows->setVisible(!refused.isEmpty());
        m_refusedRows->setText(lines.join(QLatin1Char('\n')));
        m_skippedWarning->setVisible(m_parsed->skippedImages > 0);
        m_skippedWarning->setText(QString::number(m_parsed->skippedImages)
                                  + QStringLiteral(" bozuk veya desteklenmeyen görsel atlandı. Ürünler "
                                                   "yine de içe aktarılabilir."));
    }
    if (QCheckBox *update = option(QStringLiteral("Mevcut Ürünleri Güncelle")))
        m_updateDetails->setVisible(update->isChecked());

    m_importStatusLabel->setText(m_importStatus);
    m_importBar->setValue(int(m_importProgress * 1000));
    m_importPercent->setText(QString::number(int(m_importProgress * 100)) + QStringLiteral("%"));

    // value() returns 0 for a missing key, so before the first import, and after one that reports
    // no such errors, the warning stays hidden.
    const int imageErrors = m_importResult.value(QStringLiteral("imageError"));
    m_imageWarning->setVisible(imageErrors > 0);
    m_imageWarning->setText(QString::number(imageErrors)
                            + QStringLiteral(" bozuk görsel atlandı; kalan ürün ve görseller başarıyla "
                                             "aktarıldı."));
    // Zero is shown in the muted colour and any other count in the error colour, so a clean run
    // does not end with a red figure.
    const int errors = m_importResult.value(QStringLiteral("error"));
    m_resultCounts->setText(
            QStringLiteral("Başarıyla İşlenen Ürün: <b style='color:%1'>%2 adet</b><br>"
                           "Hatalı / Atlanan Ürün: <b style='color:%3'>%4 adet</b>")
                    .arg(AppColors::primary.name())
                    .arg(m_importResult.value(QStringLiteral("success")))
                    .arg(errors == 0 ? AppColors::muted.name() : AppColors::error.name())
                    .arg(errors));
}

} // namespace korvane
