#include "presentation/pages/earchive/gib_settings_dialog.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "platform/container/container.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/kit_button.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/korvane_switch.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/earchive/gib_invoice_providers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

QLabel *gibSettingsError()
{
    auto *label = KitText::label(QString(), AppTextStyle::bodySmall);
    KitText::setColor(label, AppColors::error);
    label->hide();
    return label;
}


void gibSettingsShowError(QLabel *label, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

} // namespace

GibSettingsDialog::GibSettingsDialog(Container *container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("gibSettingsDialog"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    const GibCredentials saved = m_container->read(gibCredentialsProvider)->state();
    m_savedPassword = saved.password;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    body->setAutoFillBackground(true);
    body->setPalette(white);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 16, 20);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("receipt"), AppColors::primary, 30));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->addWidget(KitText::label(QStringLiteral("GİB e-Arşiv Portal Ayarları"), AppTextStyle::titleLarge));
    auto *subtitle = KitText::label(QStringLiteral("Ücretsiz Resmi e-Arşiv Fatura Motoru"),
                                    AppTextStyle::bodySmall);
    KitText::setColor(subtitle, AppColors::muted);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    QToolButton *closing = KitIcon::closeButton(this, AppColors::muted, QStringLiteral("close"),
                                                QStringLiteral("Kapat"));
    connect(closing, &QToolButton::clicked, this, [this] { close(); });
    header->addWidget(closing, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *note = KitText::label(
            QStringLiteral("GİB İnteraktif Vergi Dairesi kullanıcı kodu ve şifrenizi girerek 0 TL "
                           "maliyetle sınırsız resmi e-Arşiv fatura kesebilirsiniz. Herhangi bir "
                           "kontör ücreti yoktur."),
            AppTextStyle::bodyMedium);
    note->setWordWrap(true);
    KitText::setColor(note, QColor(0x1E, 0x40, 0xAF));
    note->setStyleSheet(QStringLiteral("QLabel { background: #EAF2FE; border-radius: 10px; padding: 12px; }"));
    column->addWidget(note);

    column->addWidget(KitText::label(QStringLiteral("GİB Kullanıcı Kodu (Kullanıcı Adı)"),
                                     AppTextStyle::labelMedium));
    m_username = new QLineEdit(saved.username);
    m_username->setObjectName(QStringLiteral("username"));
    m_username->setPlaceholderText(QStringLiteral("Örn: 123456 veya TCKN/VKN"));
    m_username->setMinimumHeight(40);
    column->addWidget(m_username);
    m_usernameError = gibSettingsError();
    column->addWidget(m_usernameError);

    column->addWidget(KitText::label(QStringLiteral("GİB Portal Şifresi"), AppTextStyle::labelMedium));
    auto *passwordRow = new QHBoxLayout;
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMinimumHeight(40);
    if (!m_savedPassword.isEmpty())
        m_password->setPlaceholderText(QStringLiteral("Kayıtlı şifre korunur"));
    passwordRow->addWidget(m_password, 1);
    m_eye = new QToolButton;
    m_eye->setObjectName(QStringLiteral("eye"));
    m_eye->setAutoRaise(true);
    m_eye->setIcon(KitIcon::icon(QStringLiteral("eye_off"), AppColors::muted, 22));
    connect(m_eye, &QToolButton::clicked, this, [this] {
        const bool masked = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(masked ? QLineEdit::Normal : QLineEdit::Password);
        m_eye->setIcon(KitIcon::icon(masked ? QStringLiteral("eye") : QStringLiteral("eye_off"),
                                     AppColors::muted, 22));
    });
    passwordRow->addWidget(m_eye);
    column->addLayout(passwordRow);
    m_passwordError = gibSettingsError();
    column->addWidget(m_passwordError);

    auto *options = new QHBoxLayout;
    auto *vatBox = new QVBoxLayout;
    vatBox->addWidget(KitText::label(QStringLiteral("Varsayılan KDV Oranı"), AppTextStyle::labelMedium));
    m_vat = new QComboBox;
    m_vat->setObjectName(QStringLiteral("vat"));
    m_vat->setMinimumHeight(40);
    m_vat->addItem(QStringLiteral("%1 KDV"), 1.0);
    m_vat->addItem(QStringLiteral("%10 KDV"), 10.0);
    m_vat->addItem(QStringLiteral("%20 KDV"), 20.0);
    m_vat->addItem(QStringLiteral("%0 (İstisna)"), 0.0);
    const int savedVat = m_vat->findData(saved.defaultVatRate);
    m_vat->setCurrentIndex(savedVat >= 0 ? savedVat : 2);
    vatBox->addWidget(m_vat);
    options->addLayout(vatBox, 1);
    auto *modeBox = new QHBoxLayout;
    auto *modeTexts = new QVBoxLayout;
    modeTexts->addWidget(KitText::label(QStringLiteral("Test Modu"), AppTextStyle::labelLarge));
    auto *modeSubtitle = KitText::label(QStringLiteral("earsivportaltest"), AppTextStyle::bodySmall);
    KitText::setColor(modeSubtitle, AppColors::muted);
    modeTexts->addWidget(modeSubtitle);
    modeBox->addLayout(modeTexts);
    m_testMode = new KorvaneSwitch;
    m_testMode->setObjectName(QStringLiteral("testMode"));
    m_testMode->setCheckable(true);
    m_testMode->setChecked(saved.testMode);
    modeBox->addWidget(m_testMode);
    options->addLayout(modeBox);
    column->addLayout(options);

    m_result = KitText::label(QString(), AppTextStyle::bodyMedium);
    m_result->setObjectName(QStringLiteral("result"));
    m_result->setWordWrap(true);
    m_result->hide();
    column->addWidget(m_result);

    auto *buttons = new QHBoxLayout;
    m_test = KitButton::filled(QStringLiteral("Bağlantıyı Test Et"), AppColors::info,
                               QStringLiteral("test"));
    m_save = KitButton::filled(QStringLiteral("Kaydet"), AppColors::primary, QStringLiteral("save"));
    connect(m_test, &QPushButton::clicked, this, [this] { startTest(); });
    connect(m_save, &QPushButton::clicked, this, [this] { startSave(); });
    buttons->addWidget(m_test);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    column->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll);
}

QString GibSettingsDialog::resultMessage() const
{
    return m_result->isVisible() ? m_result->text() : QString();
}

QString GibSettingsDialog::passwordToUse() const
{
    const QString typed = m_password->text().trimmed();
    return typed.isEmpty() ? m_savedPassword : typed;
}

void GibSettingsDialog::setResult(const QString &message, bool success)
{
    m_result->setText(message);
    m_result->setVisible(!message.isEmpty());
    KitText::setColor(m_result, success ? AppColors::onPrimaryContainer : AppColors::error);
    m_result->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 10px; }")
                                    .arg(success ? AppColors::primaryContainer.name()
                                                 : QStringLiteral("#FDECEC")));
}

void GibSettingsDialog::startTest()
{
    if (m_testing)
        return;
    const QString user = m_username->text().trimmed();
    const QString password = passwordToUse();
    if (user.isEmpty() || password.isEmpty()) {
        setResult(QStringLiteral("Lütfen kullanıcı kodu ve şifre giriniz."), false);
        return;
    }
    auto task = test(QPointer(this), user, password, m_testMode->isChecked());
    Q_UNUSED(task)
}

QCoro::Task<void> GibSettingsDialog::test(QPointer<GibSettingsDialog> dialog, QString user,
                                          QString password, bool testMode)
{
    dialog->m_testing = true;
    dialog->m_test->setEnabled(false);
    dialog->m_test->setText(QStringLiteral("Test Ediliyor..."));
    dialog->setResult({}, false);
    const auto controller = dialog->m_container->read(gibInvoiceControllerProvider);
    QString message;
    bool success = false;
    try {
        // A client of its own: the switch's portal is tried without touching the shop's client.
        auto testing = controller->testConnection(user, password, testMode);
        success = co_await testing;
        message = success ? QStringLiteral("✅ GİB e-Arşiv Portalına başarıyla bağlanıldı! Oturum açıldı.")
                          : QStringLiteral("❌ Bağlantı kurulamadı.");
    } catch (const std::exception &error) {
        message = QStringLiteral("❌ Hata: ")
                + QString::fromUtf8(error.what()).remove(QStringLiteral("Exception:")).trimmed();
    }
    if (!dialog)
        co_return;
    dialog->m_testing = false;
    dialog->m_test->setEnabled(true);
    dialog->m_test->setText(QStringLiteral("Bağlantıyı Test Et"));
    dialog->setResult(message, success);
}

bool GibSettingsDialog::validate()
{
    const QString userError = m_username->text().trimmed().isEmpty()
            ? QStringLiteral("Kullanıcı kodu zorunludur")
            : QString();
    const QString passwordError = m_password->text().trimmed().isEmpty() && m_savedPassword.isEmpty()
            ? QStringLiteral("Şifre zorunludur")
            : QString();
    gibSettingsShowError(m_usernameError, userError);
    gibSettingsShowError(m_passwordError, passwordError);
    return userError.isEmpty() && passwordError.isEmpty();
}

void GibSettingsDialog::startSave()
{
    if (!validate())
        return;
    auto task = save(QPointer(this));
    Q_UNUSED(task)
}

QCoro::Task<void> GibSettingsDialog::save(QPointer<GibSettingsDialog> dialog)
{
    const auto notifier = dialog->m_container->read(gibCredentialsProvider);
    dialog->m_save->setEnabled(false);
    try {
        auto saving = notifier->save(dialog->m_testMode->isChecked(), dialog->passwordToUse(),
                                     dialog->m_username->text(),
                                     dialog->m_vat->currentData().toDouble());
        co_await saving;
    } catch (const std::exception &error) {
        if (dialog) {
            dialog->m_save->setEnabled(true);
            dialog->setResult(QStringLiteral("❌ Hata: ")
                                      + QString::fromUtf8(error.what())
                                                .remove(QStringLiteral("Exception:"))
                                                .trimmed(),
                              false);
        }
        co_return;
    }
    if (!dialog)
        co_return;
    dialog->close();
    QString text = QStringLiteral("GİB e-Arşiv Portal bilgileri kaydedildi.");
    if (!notifier->passwordKept())
        text += QStringLiteral(" Sistem anahtar deposu bulunamadı; şifre yalnızca bu oturum "
                               "boyunca hatırlanacak.");
    AppNotificationHost::show({ .text = text, .backgroundColor = AppColors::primary });
}

void GibSettingsDialog::close()
{
    if (HostOverlay *overlay = HostOverlay::containing(this))
        overlay->reject();
    else
        hide();
}

QCoro::Task<void> GibSettingsDialog::show(QWidget *screen, Container *container)
{
    auto *content = new GibSettingsDialog(container);
    OverlayDialogOptions options;
    options.maxCardSize = QSize(480, 720);
    auto opening = OverlayDialog::show(screen->window(), content, options);
    co_await opening;
}

} // namespace korvane
