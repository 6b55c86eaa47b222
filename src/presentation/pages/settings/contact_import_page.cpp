#include "presentation/pages/settings/contact_import_page.h"

#include "config/theme/app_colors.h"
#include "domain/models/customer_entity.h"
#include "domain/services/detached_task.h"
#include "platform/clock/clock.h"
#include "platform/container/container.h"
#include "platform/errors/app_error.h"
#include "platform/errors/diagnostics.h"
#include "platform/shell/file_picker.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/desktop_file_picker.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "presentation/widgets/search_field.h"
#include "providers/customers/customer_providers.h"
#include "providers/customers/customers_controller.h"

#include <QAbstractListModel>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace korvane {

namespace detail {

// The visible contacts: row r is contact `rows[r]` of the page's list.
class ContactListModel : public QAbstractListModel
{
public:
    enum Role { phoneRole = Qt::UserRole + 1, indexRole };

    struct Row
    {
        int index;
        QString name;
        QString phone;
        bool selected;
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row &row = m_rows.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return row.name;
        case phoneRole:
            return row.phone;
        case indexRole:
            return row.index;
        case Qt::CheckStateRole:
            return row.selected ? Qt::Checked : Qt::Unchecked;
        default:
            return {};
        }
    }

private:
    QList<Row> m_rows;
};

} // namespace detail

namespace {

const QColor kContactImportAmber { 0xD9, 0x77, 0x06 };
const QColor kContactImportBlue { 0x1D, 0x4E, 0xD8 };

void contactImportNotify(const QString &text, const QColor &color)
{
    AppNotification notification;
    notification.text = text;
    notification.backgroundColor = color;
    AppNotificationHost::show(std::move(notification));
}

// The text form of a failure as the screen quotes it.
QString contactImportFailureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
        return ErrorInfo::from(error).text;
    }
}

// Check box, name in bold over the phone, and a round badge with the name's first letter.
class ContactRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        Q_UNUSED(option)
        // Rows take the list's width; only the height is the delegate's.
        return QSize(1, 64);
    }

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            painter->fillRect(r, AppColors::pageBackground);

        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const QRectF box(r.left() + 16, r.center().y() - 10, 20, 20);
        painter->setPen(QPen(checked ? AppColors::primary : AppColors::hint, 2));
        painter->setBrush(checked ? AppColors::primary : Qt::transparent);
        painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 4, 4);
        if (checked) {
            QPainterPath tick;
            tick.moveTo(box.left() + 5, box.center().y());
            tick.lineTo(box.left() + 9, box.bottom() - 6);
            tick.lineTo(box.right() - 5, box.top() + 6);
            painter->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }

        const QString name = index.data(Qt::DisplayRole).toString();
        const QRectF badge(r.right() - 16 - 36, r.center().y() - 18, 36, 36);
        painter->setPen(Qt::NoPen);
        painter->setBrush(AppColors::primaryContainer);
        painter->drawEllipse(badge);
        painter->setPen(AppColors::onPrimaryContainer);
        painter->setFont(KitText::font(AppTextStyle::titleSmall, QFont::Bold));
        painter->drawText(badge, Qt::AlignCenter,
                          name.isEmpty() ? QStringLiteral("👤") : name.left(1).toUpper());

        const QRect text(r.left() + 52, r.top() + 10, r.width() - 52 - 68, r.height() - 20);
        const QFont nameFont = KitText::font(AppTextStyle::bodyLarge, QFont::Bold);
        const QFont phoneFont = KitText::font(AppTextStyle::bodyMedium);
        painter->setFont(nameFont);
        painter->setPen(AppColors::ink);
        const QRect nameRect(text.left(), text.top(), text.width(), text.height() / 2);
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, text.width()));
        painter->setFont(phoneFont);
        painter->setPen(AppColors::muted);
        const QRect phoneRect(text.left(), text.top() + text.height() / 2, text.width(),
                              text.height() / 2);
        painter->drawText(phoneRect, Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(detail::ContactListModel::phoneRole).toString());

        painter->setPen(QPen(AppColors::border, 1));
        painter->drawLine(r.left() + 52, r.bottom(), r.right(), r.bottom());
        painter->restore();
    }
};

QWidget *contactImportCentred(QList<QWidget *> widgets)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(12);
    layout->addStretch();
    for (QWidget *w : widgets)
        layout->addWidget(w, 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

QLabel *contactImportIcon(const QString &name, const QColor &color, int size)
{
    auto *label = new QLabel;
    label->setPixmap(KitIcon::pixmap(name, color, size));
    return label;
}

} // namespace

ContactImportPage::ContactImportPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_picker(std::make_shared<DesktopFilePicker>(this))
{
    setObjectName(QStringLiteral("contactImportPage"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The banner of the loaded file.
    m_banner = new QWidget;
    m_banner->setObjectName(QStringLiteral("contactFileBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_banner->setStyleSheet(QStringLiteral("#contactFileBanner { background: #EFF6FF; border: 1px "
                                           "solid #BFDBFE; border-radius: 12px; }"));
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(14, 10, 8, 10);
    bannerRow->addWidget(contactImportIcon(QStringLiteral("list"), kContactImportBlue, 22));
    m_bannerText = KitText::label(QString(), KitText::font(AppTextStyle::bodyMedium, QFont::DemiBold),
                                  kContactImportBlue);
    m_bannerText->setObjectName(QStringLiteral("contactFileBannerText"));
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerText, 1);
    QToolButton *bannerClose = KitIcon::closeButton(m_banner, kContactImportBlue,
                                                    QStringLiteral("contactFileBannerClose"),
                                                    QStringLiteral("Kapat"));
    bannerRow->addWidget(bannerClose);
    connect(bannerClose, &QToolButton::clicked, this, [this] { closeBanner(); });
    column->addWidget(m_banner);

    m_views = new QStackedWidget;
    column->addWidget(m_views, 1);

    // Loading.
    m_views->addWidget(contactImportCentred({ new CircularProgress(AppColors::primary, 40) }));

    // Error.
    m_errorText = KitText::label(QString(), AppTextStyle::bodyLarge);
    m_errorText->setObjectName(QStringLiteral("contactImportError"));
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setMaximumWidth(520);
    auto *retry = new QPushButton(QStringLiteral("Yeniden Dene"));
    retry->setObjectName(QStringLiteral("contactImportRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, [this] {
        m_loadedFileName.reset();
        loadContacts();
    });
    m_views->addWidget(contactImportCentred(
            { contactImportIcon(QStringLiteral("error"), AppColors::error, 56), m_errorText, retry }));

    // No file yet.
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("contactPickCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#contactPickCard { background: white; border: 1px solid "
                                       "#DFE6E1; border-radius: 16px; }"));
    card->setMaximumWidth(560);
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(24, 28, 24, 28);
    cardColumn->setSpacing(12);
    cardColumn->addWidget(contactImportIcon(QStringLiteral("upload"), AppColors::primary, 56), 0,
                          Qt::AlignHCenter);
    QLabel *cardTitle = KitText::label(QStringLiteral("Rehber Yedek Dosyası Yükle"),
                                       KitText::font(AppTextStyle::titleLarge, QFont::Bold),
                                       AppColors::ink);
    cardTitle->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(cardTitle);
    QLabel *cardText = KitText::label(
            QStringLiteral("Müşterilerinizi toplu olarak eklemek için Excel (.xlsx), CSV (.csv) "
                           "veya vCard (.vcf) formatındaki rehber dosyanızı seçin."),
            KitText::font(AppTextStyle::bodyMedium), AppColors::muted);
    cardText->setWordWrap(true);
    cardText->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(cardText);
    auto *pick = new QPushButton(QStringLiteral("Dosya Seçin"));
    pick->setObjectName(QStringLiteral("contactPickFile"));
    pick->setProperty("variant", QStringLiteral("primary"));
    pick->setCursor(Qt::PointingHandCursor);
    pick->setMinimumHeight(44);
    connect(pick, &QPushButton::clicked, this,
            [this] { runDetached(importFromFile(), QStringLiteral("ContactImportPage.pick")); });
    cardColumn->addWidget(pick);
    auto *cardBox = new QWidget;
    auto *cardBoxLayout = new QVBoxLayout(cardBox);
    cardBoxLayout->addStretch();
    cardBoxLayout->addWidget(card, 0, Qt::AlignHCenter);
    cardBoxLayout->addStretch(2);
    m_views->addWidget(cardBox);

    // Selection.
    auto *selection = new QWidget;
    auto *selectionColumn = new QVBoxLayout(selection);
    selectionColumn->setContentsMargins(0, 0, 0, 0);
    selectionColumn->setSpacing(8);
    const SearchField search = SearchField::create(QStringLiteral("Rehberde Ara..."), selection);
    m_search = search.field;
    m_search->setObjectName(QStringLiteral("contactSearch"));
    connect(search.clear, &QToolButton::clicked, m_search, &QLineEdit::clear);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_searchQuery = text.trimmed();
        renderSelection();
    });
    selectionColumn->addWidget(m_search);
    auto *toolbar = new QHBoxLayout;
    m_toggleAll = new QPushButton;
    m_toggleAll->setObjectName(QStringLiteral("contactToggleAll"));
    m_toggleAll->setFlat(true);
    // A text button: the theme's filled push button would read as the main action.
    m_toggleAll->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; "
                                              "color: #11875D; font-weight: 600; padding: 6px 4px; "
                                              "text-align: left; } QPushButton:hover { color: "
                                              "#086B48; }"));
    m_toggleAll->setCursor(Qt::PointingHandCursor);
    connect(m_toggleAll, &QPushButton::clicked, this, [this] { toggleAll(); });
    toolbar->addWidget(m_toggleAll);
    toolbar->addStretch();
    m_counter = KitText::label(QString(), KitText::font(AppTextStyle::labelLarge, QFont::DemiBold),
                               AppColors::muted);
    m_counter->setObjectName(QStringLiteral("contactCounter"));
    toolbar->addWidget(m_counter);
    selectionColumn->addLayout(toolbar);

    m_listArea = new QStackedWidget;
    m_model = new detail::ContactListModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("contactList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ContactRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setStyleSheet(QStringLiteral("QListView { background: white; border: 1px solid "
                                         "#DFE6E1; border-radius: 12px; }"));
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        toggleContact(index.data(detail::ContactListModel::indexRole).toInt());
    });
    m_listArea->addWidget(m_list);
    QLabel *none = KitText::label(QStringLiteral("Aranan kişi bulunamadı."),
                                  KitText::font(AppTextStyle::bodyLarge), AppColors::muted);
    none->setObjectName(QStringLiteral("contactNoneFound"));
    none->setAlignment(Qt::AlignCenter);
    m_listArea->addWidget(none);
    selectionColumn->addWidget(m_listArea, 1);

    m_importButton = new QPushButton;
    m_importButton->setObjectName(QStringLiteral("contactImportButton"));
    m_importButton->setProperty("variant", QStringLiteral("primary"));
    m_importButton->setCursor(Qt::PointingHandCursor);
    m_importButton->setMinimumHeight(48);
    connect(m_importButton, &QPushButton::clicked, this,
            [this] { runDetached(importSelected(), QStringLiteral("ContactImportPage.import")); });
    selectionColumn->addWidget(m_importButton);
    m_views->addWidget(selection);

    auto *frame = new FullScreenSettingsPage(QStringLiteral("Rehberden İçe Aktar"), body, {}, false);
    connect(frame, &FullScreenSettingsPage::closeRequested, this,
            &ContactImportPage::closeRequested);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    loadContacts();
}

ContactImportPage::~ContactImportPage()
{
    if (m_progress)
        m_progress->deleteLater();
}

void ContactImportPage::setFilePicker(std::shared_ptr<FilePicker> picker)
{
    m_picker = std::move(picker);
}

void ContactImportPage::loadContacts()
{
    // No address book of the device is read on a desktop: the list starts empty.
    m_isLoading = true;
    m_errorMessage.reset();
    m_contacts.clear();
    m_selectedIndices.clear();
    m_isLoading = false;
    render();
}

void ContactImportPage::closeBanner()
{
    m_loadedFileName.reset();
    loadContacts();
}

ContactImportPage::View ContactImportPage::view() const
{
    if (m_isLoading)
        return View::loading;
    if (m_errorMessage)
        return View::error;
    if (!m_loadedFileName)
        return View::pickFile;
    return View::selection;
}

QList<int> ContactImportPage::visibleIndices() const
{
    QList<int> visible;
    const QString query = m_searchQuery.toLower();
    for (int i = 0; i < m_contacts.size(); ++i) {
        const ParsedContact &c = m_contacts.at(i);
        if (m_searchQuery.isEmpty() || c.name.toLower().contains(query)
            || c.phone.contains(m_searchQuery))
            visible << i;
    }
    return visible;
}

void ContactImportPage::toggleContact(int index)
{
    if (index < 0 || index >= m_contacts.size())
        return;
    if (!m_selectedIndices.removeOne(index))
        m_selectedIndices << index;
    renderSelection();
}

void ContactImportPage::toggleAll()
{
    const QList<int> visible = visibleIndices();
    if (m_selectedIndices.size() == visible.size())
        m_selectedIndices.clear();
    else
        m_selectedIndices = visible;
    renderSelection();
}

void ContactImportPage::render()
{
    const View shown = view();
    m_banner->setVisible(m_loadedFileName && !m_isLoading);
    if (m_loadedFileName)
        m_bannerText->setText(*m_loadedFileName + QStringLiteral(" dosyasından ")
                              + QString::number(m_contacts.size())
                              + QStringLiteral(" kişi yüklendi."));
    if (m_errorMessage)
        m_errorText->setText(*m_errorMessage);
    m_views->setCurrentIndex(static_cast<int>(shown));
    if (shown == View::selection)
        renderSelection();
}

void ContactImportPage::renderSelection()
{
    const QList<int> visible = visibleIndices();
    QList<detail::ContactListModel::Row> rows;
    rows.reserve(visible.size());
    const QSet<int> selected(m_selectedIndices.begin(), m_selectedIndices.end());
    for (int i : visible)
        rows.append({ i, m_contacts.at(i).name, m_contacts.at(i).phone, selected.contains(i) });
    m_model->setRows(std::move(rows));
    m_listArea->setCurrentIndex(visible.isEmpty() ? 1 : 0);

    const bool allShown = !visible.isEmpty() && m_selectedIndices.size() == visible.size();
    m_toggleAll->setText(allShown ? QStringLiteral("Seçilenleri Temizle")
                                  : QStringLiteral("Tümünü Seç"));
    m_toggleAll->setIcon(KitIcon::icon(allShown ? QStringLiteral("check_circle")
                                                : QStringLiteral("circle"),
                                       AppColors::primary, 20));
    m_counter->setText(QString::number(m_selectedIndices.size()) + QStringLiteral(" / ")
                       + QString::number(visible.size()) + QStringLiteral(" Seçildi"));
    const qsizetype n = m_selectedIndices.size();
    m_importButton->setEnabled(n > 0 && !m_importing);
    m_importButton->setText(n > 0 ? QStringLiteral("Seçilenleri İçe Aktar (")
                                            + QString::number(n) + QLatin1Char(')')
                                  : QStringLiteral("Lütfen Kişi Seçin"));
}

QCoro::Task<> ContactImportPage::importFromFile()
{
    const QPointer<ContactImportPage> self(this);
    const std::shared_ptr<FilePicker> picker = m_picker;
    std::optional<QString> path;
    try {
        auto picking = picker->pickFile(
                QStringLiteral("Rehber dosyası seçin"),
                { { QStringLiteral("Rehber dosyası"),
                    { QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv"),
                      QStringLiteral("vcf") } } });
        path = co_await picking;
    } catch (...) {
        if (self) {
            self->m_errorMessage = QStringLiteral("Dosya yüklenirken hata oluştu: ")
                    + contactImportFailureText(std::current_exception());
            self->render();
        }
        co_return;
    }
    if (!self || !path)
        co_return;
    m_isLoading = true;
    m_errorMessage.reset();
    render();
    const QString fileName = QFileInfo(*path).fileName();
    try {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Dosya okunamadı: ") + file.errorString());
        m_contacts = ContactFileParser::parseFile(fileName, file.readAll());
        m_selectedIndices.clear();
        m_loadedFileName = fileName;
        m_isLoading = false;
        render();
        contactImportNotify(QString::number(m_contacts.size())
                                    + QStringLiteral(" kişi dosyadan yüklendi."),
                            AppColors::primary);
    } catch (...) {
        m_isLoading = false;
        m_errorMessage = QStringLiteral("Dosya yüklenirken hata oluştu: ")
                + contactImportFailureText(std::current_exception());
        render();
    }
}

QCoro::Task<> ContactImportPage::importSelected()
{
    const QPointer<ContactImportPage> self(this);
    if (m_importing || m_selectedIndices.isEmpty())
        co_return;
    Container *container = &m_container;
    QList<CustomerEntity> known;
    {
        const std::shared_ptr<CustomersController> list = container->read(customersControllerProvider);
        if (const QList<CustomerEntity> *loaded = list->state().valueOrNull())
            known = *loaded;
    }
    QSet<QString> knownPhones;
    for (const CustomerEntity &c : known)
        knownPhones.insert(c.phone);

    QList<ParsedContact> chosen;
    for (int i : m_selectedIndices)
        chosen << m_contacts.at(i);

    m_importing = true;
    renderSelection();
    {
        auto *content = new QWidget;
        auto *layout = new QHBoxLayout(content);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->setSpacing(16);
        layout->addWidget(new CircularProgress(AppColors::primary, 32));
        layout->addWidget(KitText::label(QStringLiteral("Kişiler içe aktarılıyor..."),
                                         AppTextStyle::bodyLarge),
                          1);
        OverlayDialogOptions options;
        options.closeOnBackdropTap = false;
        options.maxCardSize = QSize(360, 120);
        auto *dialog = new OverlayDialog(window(), content, options);
        dialog->setObjectName(QStringLiteral("contactImportProgress"));
        dialog->setDismissible(false);
        dialog->open();
        m_progress = dialog;
    }

    int imported = 0;
    int skipped = 0;
    std::exception_ptr failure;
    for (const ParsedContact &contact : chosen) {
        if (knownPhones.contains(contact.phone)) {
            ++skipped;
            continue;
        }
        CustomerEntity customer;
        customer.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        customer.name = contact.name;
        customer.email = contact.email;
        customer.phone = contact.phone;
        customer.balance = 0.0;
        customer.createdAt = Clock::instance().now();
        try {
            // Read for each contact: every added customer rebuilds the list holder.
            const std::shared_ptr<CustomersController> controller
                    = container->read(customersControllerProvider);
            auto adding = controller->addCustomer(customer);
            co_await adding;
            ++imported;
        } catch (const DuplicateCustomerException &) {
            ++skipped;
        } catch (const CustomerPhoneConflictException &) {
            ++skipped;
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        if (!self)
            break;
    }

    if (!self)
        co_return;
    if (m_progress)
        m_progress->accept();
    m_importing = false;
    if (failure) {
        renderSelection();
        contactImportNotify(QString::number(imported)
                                    + QStringLiteral(" kişi içe aktarıldı; içe aktarma durdu: ")
                                    + ErrorInfo::from(failure).text,
                            AppColors::error);
        co_return;
    }
    Q_EMIT closeRequested();
    if (imported == 0) {
        contactImportNotify(QStringLiteral("Seçilen kişilerin tamamı zaten sistemde kayıtlı."),
                            kContactImportAmber);
        co_return;
    }
    QString summary = QString::number(imported)
            + QStringLiteral(" kişi rehberden başarıyla içe aktarıldı.");
    if (skipped > 0)
        summary += QStringLiteral(" (") + QString::number(skipped)
                + QStringLiteral(" kişi zaten kayıtlı olduğu için atlandı.)");
    contactImportNotify(summary, AppColors::primary);
}

} // namespace korvane
