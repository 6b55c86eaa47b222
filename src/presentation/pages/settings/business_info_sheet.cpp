/*
 * Shows a form for the business details and writes it back into the settings. The constructor
 * fills the fields from a copy of the settings; m_logo, m_city and m_district hold the choices
 * that are not text, and each change to them is followed by renderLogo or renderCities, which
 * redraw from those members. Nothing reaches the settings before save, which checks the required
 * fields, waits for the settings notifier and closes the sheet only on full success. pickLogo and
 * save are coroutines that take the sheet as a QPointer and test it after waiting, as it may be
 * destroyed meanwhile.
 */
#include "presentation/pages/settings/business_info_sheet.h"

#include "config/theme/app_colors.h"
#include "infrastructure/printing/business_logo_files.h"
#include "platform/clock/clock.h"
#include "platform/shell/file_picker.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/full_screen_settings_page.h"
#include "presentation/widgets/kit_form.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/settings/settings_providers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

constexpr int kLogoCircle = 90;
constexpr int kLogoPicture = 86;
const QColor kFieldFill { 0xF8, 0xFA, 0xFC };
const QString kRequired = QStringLiteral("Gerekli alan");

void businessInfoNotice(const QString &text, const QColor &colour)
{
    AppNotificationHost::show({ .text = text, .backgroundColor = colour });
}

// The round logo picker: the logo, or the default picture, cut to a circle inside a light grey
// ring.
class BusinessInfoLogoCircle : public QAbstractButton
{
public:
    explicit BusinessInfoLogoCircle(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("logoPicker"));
        setFixedSize(kLogoCircle, kLogoCircle);
        setCursor(Qt::PointingHandCursor);
    }

    void setPicture(QPixmap picture)
    {
        m_picture = std::move(picture);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The pen is 2 wide and centred on the outline, so moving the outline in by 1 keeps the
        // ring inside the widget. It covers the outer 2 pixels, and the picture starts where it
        // ends: (90 - 86) / 2 = 2.
        const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
        painter.setPen(QPen(AppColors::border, 2));
        painter.setBrush(AppColors::pageBackground);
        painter.drawEllipse(outer);
        const qreal inset = (kLogoCircle - kLogoPicture) / 2.0;
        const QRectF inner = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QPainterPath clip;
        clip.addEllipse(inner);
        painter.setClipPath(clip);
        if (!m_picture.isNull()) {
            // Scaled in device pixels to stay sharp, then divided back for the layout. The picture
            // covers the circle rather than fitting in it: at a ratio of 2, a 200 x 100 image
            // becomes 344 x 172, is shown as 172 x 86, and the clip hides 43 at each side.
            const QPixmap scaled = m_picture.scaled(inner.size().toSize() * devicePixelRatioF(),
                                                    Qt::KeepAspectRatioByExpanding,
                                                    Qt::SmoothTransformation);
            const QSizeF shown = QSizeF(scaled.size()) / devicePixelRatioF();
            painter.drawPixmap(QRectF(inner.center() - QPointF(shown.width(), shown.height()) / 2,
                                      shown),
                               scaled,
                               scaled.rect());
            return;
        }
        QSvgRenderer fallback(QStringLiteral(":/assets/logo.svg"));
        if (fallback.isValid()) {
            // Unlike a chosen logo, the default is fitted whole into 80 percent of the circle's
            // square, a side of 68.8. If the resource cannot be read, the icon below takes its
            // place.
            const QSizeF size = QSizeF(fallback.defaultSize()).scaled(inner.size() * 0.8, Qt::KeepAspectRatio);
            fallback.render(&painter, QRectF(inner.center() - QPointF(size.width(), size.height()) / 2,
                                             size));
            return;
        }
        const QPixmap icon = KitIcon::pixmap(QStringLiteral("storefront"), AppColors::primary, 40,
                                             devicePixelRatioF());
        painter.drawPixmap(QPointF(inner.center() - QPointF(20, 20)), icon);
    }

private:
    QPixmap m_picture;
};

// A labelled field: the label over the editor and, after a failed check, the message under it.
QWidget *businessInfoField(const QString &label, QWidget *editor, QLabel **error)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(KitText::label(label, KitText::font(AppTextStyle::labelMedium, 600),
                                     AppColors::muted));
    column->addWidget(editor);
    // A caller that passes null gets a field without an error line. Otherwise the label is hooked
    // onto the editor as a property, so that later checks can find it from the editor alone.
    if (error) {
        *error = KitText::label(QString(), AppTextStyle::bodySmall);
        KitText::setColor(*error, AppColors::error);
        (*error)->setObjectName(QStringLiteral("fieldError"));
        (*error)->hide();
        column->addWidget(*error);
        editor->setProperty("errorLabel", QVariant::fromValue(static_cast<QObject *>(*error)));
    }
    return box;
}

QLabel *businessInfoErrorOf(const QWidget *field)
{
    // An editor without the property yields null here, which the callers test for.
    return qobject_cast<QLabel *>(field->property("errorLabel").value<QObject *>());
}

void businessInfoSetError(QLineEdit *field, bool failed)
{
    KitForm::setInvalid(field, failed);
    if (QLabel *error = businessInfoErrorOf(field)) {
        error->setText(failed ? kRequired : QString());
        error->setVisible(failed);
    }
}

std::optional<QString> businessInfoOptional(const QString &text)
{
    // Blanks alone count as nothing: "  " gives no value, " a " gives "a". save uses this for the
    // fields that may be absent.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

void businessInfoFill(QComboBox *box, QStringList items, const QString &current)
{
    // clear and addItems can change the current index by themselves; with signals blocked a refill
    // is not reported as a change.
    box->blockSignals(true);
    box->clear();
    // A stored name the list does not know is kept and shown first.
    if (!current.isEmpty() && !items.contains(current))
        items.prepend(current);
    box->addItems(items);
    // With no name stored, -1 selects nothing and the placeholder shows. An unknown name was put
    // in front above, so indexOf finds it at 0.
    box->setCurrentIndex(current.isEmpty() ? -1 : items.indexOf(current));
    box->blockSignals(false);
}

} // namespace

// The last three members are copied from m_base and not from base, which has been moved from by
// then. They start as the stored choices and are what save writes.
BusinessInfoSheet::BusinessInfoSheet(Container &container,
                                     Settings base,
                                     std::optional<CityList> cities,
                                     std::shared_ptr<FilePicker> picker,
                                     QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_base(std::move(base))
    , m_cities(std::move(cities))
    , m_picker(std::move(picker))
    , m_logo(m_base.businessLogo)
    , m_city(m_base.businessCity)
    , m_district(m_base.businessDistrict)
{
    setObjectName(QStringLiteral("businessInfoSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new FullScreenSettingsPage(QStringLiteral("İşletme Bilgileri"), buildForm(), {},
                                             true, this);
    layout->addWidget(frame);
    connect(frame, &FullScreenSettingsPage::closeRequested, this,
            &BusinessInfoSheet::closeRequested);
    // Both calls write to widgets that buildForm created for the frame above, so they cannot come
    // earlier.
    renderLogo();
    renderCities();
}

QLineEdit *BusinessInfoSheet::addLine(QVBoxLayout *form, const QString &icon,
                                      const QString &label, const QString &text)
{
    auto *field = new QLineEdit(text);
    field->setObjectName(label);
    field->addAction(KitIcon::icon(icon, AppColors::muted, 20), QLineEdit::LeadingPosition);
    QLabel *error = nullptr;
    form->addWidget(businessInfoField(label, field, &error));
    // The keyboard's action key moves on to the next field.
    connect(field, &QLineEdit::returnPressed, field, [field] {
        // sendEvent delivers before it returns, so the key event can live on the stack. The field
        // handles it like a real Tab, and the focus order stays the one Qt keeps.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(field, &tab);
    });
    return field;
}

QPlainTextEdit *BusinessInfoSheet::addLines(QVBoxLayout *form, const QString &icon,
                                            const QString &label, const QString &text)
{
    Q_UNUSED(icon);
    auto *field = new QPlainTextEdit(text);
    field->setObjectName(label);
    // Without this, Tab would put a tab character in the text instead of leaving the field.
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    field->setFixedHeight(3 * line + 28);
    form->addWidget(businessInfoField(label, field, nullptr));
    return field;
}

QWidget *BusinessInfoSheet::buildForm()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("businessInfoForm"));
    body->setStyleSheet(QStringLiteral("QLineEdit, QPlainTextEdit, QComboBox { background: %1; "
                                       "border-radius: 10px; }")
                                .arg(kFieldFill.name()));
    auto *form = new QVBoxLayout(body);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(14);

    // The box has a fixed size and no layout because its two children overlap. The remove button
    // is created after the circle and so lies above it, in the bottom right corner at 90 - 26 =
    // 64.
    auto *logoBox = new QWidget(body);
    logoBox->setFixedSize(kLogoCircle, kLogoCircle);
    m_logoButton = new BusinessInfoLogoCircle(logoBox);
    // The handlers for picking and saving pass this guarded pointer on, because those coroutines
    // can outlast the sheet.
    QPointer<BusinessInfoSheet> self(this);
    connect(m_logoButton, &QAbstractButton::clicked, this, [self] {
        pickLogo(self);
    });
    m_removeLogo = new QToolButton(logoBox);
    m_removeLogo->setObjectName(QStringLiteral("removeLogo"));
    m_removeLogo->setToolTip(QStringLiteral("Logoyu kaldır"));
    m_removeLogo->setIcon(KitIcon::icon(QStringLiteral("trash"), Qt::white, 14));
    m_removeLogo->setIconSize(QSize(14, 14));
    m_removeLogo->setFixedSize(26, 26);
    m_removeLogo->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 13px;"
                                               " border: 2px solid white; padding: 0px; }")
                                        .arg(AppColors::error.name()));
    m_removeLogo->move(kLogoCircle - 26, kLogoCircle - 26);
    connect(m_removeLogo, &QToolButton::clicked, this, &BusinessInfoSheet::removeLogo);
    form->addWidget(logoBox, 0, Qt::AlignHCenter);
    m_caption = KitText::label(QString(), KitText::font(AppTextStyle::bodyMedium, 600),
                               AppColors::muted, body);
    m_caption->setObjectName(QStringLiteral("logoCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    form->addWidget(m_caption);

    m_name = addLine(form, QStringLiteral("storefront"), QStringLiteral("İşletme Adı *"),
                     m_base.businessName);
    m_owner = addLine(form, QStringLiteral("person"), QStringLiteral("Yetkili Adı Soyadı *"),
                      m_base.ownerName);
    m_phone = addLine(form, QStringLiteral("phone"), QStringLiteral("Telefon Numarası *"),
                      m_base.businessPhone);
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // An absent e-mail or tax number shows as an empty field, and save turns an empty field back
    // into an absent value.
    m_email = addLine(form, QStringLiteral("mail"), QStringLiteral("E-posta (İsteğe bağlı)"),
                      m_base.businessEmail.value_or(QString()));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_tax = addLine(form, QStringLiteral("receipt"),
                    QStringLiteral("Vergi Dairesi / No (İsteğe bağlı)"),
                    m_base.businessTaxId.value_or(QString()));

    m_citiesLoading = KitText::label(QStringLiteral("Şehir listesi yükleniyor..."),
                                     AppTextStyle::bodyMedium, body);
    KitText::setColor(m_citiesLoading, AppColors::muted);
    m_citiesLoading->setObjectName(QStringLiteral("citiesLoading"));
    form->addWidget(m_citiesLoading);
    m_cityBox = new QComboBox;
    m_cityBox->setObjectName(QStringLiteral("Şehir (İsteğe bağlı)"));
    m_cityBox->setPlaceholderText(QStringLiteral("Şehir seçin"));
    auto *cityField = businessInfoField(QStringLiteral("Şehir (İsteğe bağlı)"), m_cityBox, nullptr);
    cityField->setObjectName(QStringLiteral("cityField"));
    form->addWidget(cityField);
    // activated comes only from the user's choice, so the refill in renderCities does not call
    // chooseCity again.
    connect(m_cityBox, &QComboBox::activated, this, [this](int index) {
        chooseCity(m_cityBox->itemText(index));
    });
    m_districtBox = new QComboBox;
    m_districtBox->setObjectName(QStringLiteral("İlçe (İsteğe bağlı)"));
    m_districtBox->setPlaceholderText(QStringLiteral("İlçe seçin"));
    m_districtField = businessInfoField(QStringLiteral("İlçe (İsteğe bağlı)"), m_districtBox,
                                        nullptr);
    form->addWidget(m_districtField);
    connect(m_districtBox, &QComboBox::activated, this, [this](int index) {
        chooseDistrict(m_districtBox->itemText(index));
    });

    m_address = addLines(form, QStringLiteral("location"),
                         QStringLiteral("Detaylı İşletme Adresi (Alt satıra geçilebilir)"),
                         m_base.businessAddress);
    m_footer = addLines(form, QStringLiteral("receipt"), QStringLiteral("Fiş Sonu Notu"),
                        m_base.receiptFooterText);

    m_save = new QPushButton(QStringLiteral("Kaydet"), body);
    m_save->setObjectName(QStringLiteral("Kaydet"));
    m_save->setFixedHeight(48);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; "
                                         "border-radius: 8px; font-weight: 600; }"
                                         "QPushButton:disabled { background: %2; }")
                                  .arg(AppColors::primary.name(), AppColors::hint.name()));
    // The returned task is dropped: a QCoro coroutine starts at once and runs on without its task
    // object. The same holds for pickLogo.
    connect(m_save, &QPushButton::clicked, this, [self] { save(self); });
    form->addSpacing(6);
    form->addWidget(m_save);
    return body;
}

QString BusinessInfoSheet::fieldError(const QLineEdit *field) const
{
    // isHidden looks at the label's own state, so the answer also holds while the sheet itself is
    // not on screen, where isVisible would be false.
    const QLabel *error = businessInfoErrorOf(field);
    return error && !error->isHidden() ? error->text() : QString();
}

void BusinessInfoSheet::renderLogo()
{
    QPixmap picture;
    bool removable = false;
    if (m_logo) {
        const QString &logo = *m_logo;
        if (logo.startsWith(QLatin1String("data:image/"))) {
            removable = true;
            // The data follows the last comma, as Base64 itself has none: from
            // "data:image/png;base64,AAAA" the part decoded is "AAAA".
            picture.loadFromData(QByteArray::fromBase64(
                    logo.mid(logo.lastIndexOf(u',') + 1).toLatin1()));
        } else if (logo.startsWith(QLatin1String("http://"))
                   || logo.startsWith(QLatin1String("https://"))) {
            removable = true;
            if (!m_network)
                m_network = new QNetworkAccessManager(this);
            QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(logo)));
            // The address is remembered because the logo can be changed or removed while the
            // download runs; a reply for another address than the current one is dropped. Until it
            // arrives the circle shows the default, since picture is still null below.
            const QString asked = logo;
            connect(reply, &QNetworkReply::finished, this, [this, reply, asked] {
                reply->deleteLater();
                QPixmap loaded;
                if (reply->error() == QNetworkReply::NoError && m_logo == asked
                    && loaded.loadFromData(reply->read(BusinessLogoFiles::kMaxLogoBytes))) {
                    static_cast<BusinessInfoLogoCircle *>(m_logoButton)->setPicture(loaded);
                    m_showsPicture = true;
                }
            });
        } else {
            removable = QFileInfo::exists(logo);
            // Only a copy in the program's own logo folder is read, and only when it decodes.
            if (const std::optional<QByteArray> bytes = BusinessLogoFiles::read(logo))
                picture.loadFromData(*bytes);
        }
    }
    m_showsPicture = !picture.isNull();
    static_cast<BusinessInfoLogoCircle *>(m_logoButton)->setPicture(picture);
    m_removeLogo->setVisible(removable);
    // The caption follows m_logo and not the picture, so a logo that is still loading already
    // counts as chosen.
    m_caption->setText(m_logo ? QStringLiteral("Logo Seçildi (Değiştirmek için tıklayın)")
                              : QStringLiteral("İşletme Logosu Seçin"));
}

void BusinessInfoSheet::renderCities()
{
    const bool loaded = m_cities.has_value();
    m_citiesLoading->setVisible(!loaded);
    // The parent is the box made by businessInfoField, so the label goes with the combo box.
    m_cityBox->parentWidget()->setVisible(loaded);
    const QStringList districts = loaded ? m_cities->districtsOf(m_city) : QStringList();
    // A city without districts in the list hides the district field. With no city list the two
    // boxes are hidden and left unfilled, and m_city and m_district stay as they are.
    m_districtField->setVisible(loaded && !districts.isEmpty());
    if (!loaded)
        return;
    businessInfoFill(m_cityBox, m_cities->names, m_city);
    businessInfoFill(m_districtBox, districts, m_district);
}

void BusinessInfoSheet::chooseCity(const QString &city)
{
    m_city = city;
    // The district belongs to the former city. Left in place, businessInfoFill would treat it as
    // an unknown stored name and put it at the top of the new city's list.
    m_district.clear();
    renderCities();
}

void BusinessInfoSheet::chooseDistrict(const QString &district)
{
    m_district = district;
    renderCities();
}

void BusinessInfoSheet::removeLogo()
{
    m_logo.reset();
    renderLogo();
}

QCoro::Task<> BusinessInfoSheet::pickLogo(QPointer<BusinessInfoSheet> self)
{
    if (!self || !self->m_picker)
        co_return;
    try {
        // Held here so that the picker lives through the wait even if the sheet is destroyed.
        const std::shared_ptr<FilePicker> picker = self->m_picker;
        auto picking = picker->pickImage(ImagePickOptions {});
        const std::optional<QString> picked = co_await std::move(picking);
        if (!self || !picked)
            co_return;
        const BusinessLogoFiles::Stored stored = BusinessLogoFiles::store(*picked);
        if (stored.outcome == BusinessLogoFiles::Outcome::tooLarge) {
            businessInfoNotice(QStringLiteral("Logo en fazla 3 MB olabilir."), AppColors::error);
            co_return;
        }
        if (stored.outcome == BusinessLogoFiles::Outcome::failed) {
            businessInfoNotice(QStringLiteral("Logo seçilirken hata: ") + stored.error,
                               AppColors::error);
            co_return;
        }
        // The path that store returned is kept, not the one picked, because renderLogo reads files
        // only from the program's own logo folder. The earlier returns leave the old logo
        // untouched.
        self->m_logo = stored.path;
        self->renderLogo();
    } catch (const std::exception &e) {
        if (self)
            businessInfoNotice(QStringLiteral("Logo seçilirken hata: ") + QString::fromUtf8(e.what()),
                               AppColors::error);
    }
}

bool BusinessInfoSheet::validate()
{
    bool valid = true;
    for (QLineEdit *field : { m_name, m_owner, m_phone }) {
        // Blanks count as content: only an empty field fails.
        const bool failed = field->text().isEmpty();
        // No early exit: each of the three fields is updated, so a save attempt marks the empty
        // ones together and clears the marks of those filled since.
        businessInfoSetError(field, failed);
        valid = valid && !failed;
    }
    return valid;
}

// While the sheet exists, true means stored and accepted, with the sheet asked to close. If it is
// destroyed during the wait, the result tells only whether the settings were stored, and no notice
// is shown.
QCoro::Task<bool> BusinessInfoSheet::save(QPointer<BusinessInfoSheet> self)
{
    // A second call while the first one waits is turned away, so two saves from this sheet do not
    // overlap.
    if (!self || self->m_saving)
        co_return false;
    if (!self->validate()) {
        businessInfoNotice(
                QStringLiteral("Lütfen zorunlu alanları (İşletme Adı, Yetkili, Telefon) doldurun."),
                AppColors::error);
        KitForm::revealFirstInvalid(self);
        co_return false;
    }
    const std::shared_ptr<SettingsNotifier> notifier
            = self->m_container.read(settingsNotifierProvider);
    QString failure;
    bool stored = false;
    // Set before the wait and cleared after it on success and failure alike; in between the button
    // is disabled too.
    self->m_saving = true;
    self->m_save->setEnabled(false);
    try {
        // The sheet's fields go onto the settings as stored now, not onto the record it opened
        // with, so nothing changed meanwhile elsewhere is written back.
        Settings next = self->m_container.read(settingsRepositoryProvider)->getSettings();
        next.businessName = self->m_name->text().trimmed();
        next.businessPhone = self->m_phone->text().trimmed();
        next.businessAddress = self->m_address->toPlainText().trimmed();
        next.ownerName = self->m_owner->text().trimmed();
        next.receiptFooterText = self->m_footer->toPlainText().trimmed();
        next.businessTaxId = businessInfoOptional(self->m_tax->text());
        next.businessEmail = businessInfoOptional(self->m_email->text());
        next.businessLogo = self->m_logo;
        // Without the province list the choice could not be made here: the stored one stays.
        if (self->m_cities) {
            next.businessCity = self->m_city;
            next.businessDistrict = self->m_district;
        }
        next.updatedAt = Clock::instance().now().toUTC();
        auto saving = notifier->updateSettings(next);
        co_await std::move(saving);
        // updateSettings can fail in two ways, by throwing or by leaving the notifier in an error
        // state, so a normal return alone does not prove the save.
        const AsyncValue<Settings> after = notifier->state();
        if (after.status() == AsyncValue<Settings>::Status::Error)
            failure = after.error().message;
        else
            stored = true;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return stored;
    self->m_saving = false;
    self->m_save->setEnabled(true);
    if (!stored) {
        businessInfoNotice(QStringLiteral("Ayarlar güncellenirken hata oluştu: ") + failure,
                           AppColors::error);
        co_return false;
    }
    // Kept here, the change would reach no other workstation: the user must know, and the sheet
    // stays open for them to correct it.
    if (const std::optional<QString> refused = notifier->companyRefusal()) {
        businessInfoNotice(QStringLiteral("İşletme bilgileri bu bilgisayarda kaydedildi, ancak "
                                          "sunucu değişikliği kabul etmedi: ")
                                   + *refused,
                           AppColors::error);
        // The result is false although the local save worked; the button is enabled again by now,
        // so the user can retry.
        co_return false;
    }
    businessInfoNotice(QStringLiteral("İşletme bilgileri başarıyla güncellendi."),
                       AppColors::primary);
    // The last use of self: a slot may destroy the sheet, and the return value does not need it.
    Q_EMIT self->closeRequested();
    co_return true;
}

} // namespace korvane
