/*
 * Shows the sign-in form, hands the name and password to the auth notifier, and explains why the
 * previous session ended. The constructor builds the widgets and subscribes to the notifier, then
 * a queued call fills in remembered credentials and the logout banner. A login attempt runs from
 * handleLogin to the notifier and comes back through onAuthState, which either leaves for the home
 * route or shows an error. The busy flag ties the two ends together: it blocks a second attempt
 * and marks an error as belonging to this page. The last logout values are read once into members,
 * which the banner and the details dialog share.
 */
#include "presentation/pages/auth/login_form_page.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "infrastructure/auth/auth_service.h"
#include "platform/json/json.h"
#include "presentation/pages/auth/auth_dialogs.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/widgets/host_overlay.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvane {

namespace {

const QColor kAmberFill { 0xFF, 0xFB, 0xEB };
const QColor kAmberBorder { 0xFC, 0xD3, 0x4D };
const QColor kLoginDarkOrange { 0x9A, 0x34, 0x12 };

// Long form with seconds, used in the details dialog; the banner uses the shorter
// formatLogoutTime. Both convert to local time first, so a stored UTC time reads as the user's own
// clock.
QString fullTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A small grey label above a selectable value.
QWidget *detailRow(const QString &label, const QString &value)
{
    // Created without a parent: the layout the caller adds the row to takes it over.
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(KitText::label(label, AppTextStyle::labelSmall));
    auto *text = KitText::label(value, AppTextStyle::bodyMedium);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    return row;
}

// Turns any JSON value into display text, so an entry with an unexpected type still shows
// something. Null gives an empty string, the string "abc" gives abc without quotes, and other
// values are serialised, so the number 401 becomes "401".
QString textOf(const Json &value)
{
    if (value.is_null())
        return {};
    // Strings must be handled before dump(), which would keep the surrounding quotes and the
    // escapes.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// Paints the banner's rounded amber background itself; the labels and buttons are ordinary
// children drawn on top.
class BannerFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kAmberBorder, 1));
        painter.setBrush(kAmberFill);
        // A 1 px pen is centred on the outline, so the rectangle is pulled in by half a pixel on
        // each side. Without that, half of the border would fall outside the widget and be
        // clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

LoginFormPage::LoginFormPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("loginFormPage"));
    QVBoxLayout *outer = authPageColumn(this);

    // Title bar: back to the landing screen, the centred title, a thin line under it.
    const AuthTitleBar bar = addAuthTitleBar(this, outer, QStringLiteral("Giriş Yap"), true);
    connect(bar.back, &QToolButton::clicked, this, [this] {
        m_container.read(routerProvider)->go(AppRoutes::login);
    });
    auto *line = new QWidget(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    outer->addWidget(line);

    QWidget *content = addAuthScrollContent(this, outer, 1);
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(16);
    // This stretch and the matching one at the end share the spare height, which keeps the form
    // vertically centred when the page is taller than its content.
    m_column->addStretch(1);

    m_banner = buildBanner(content);
    // Stays hidden until loadSavedCredentialsAndLogoutInfo has found a reason worth showing.
    m_banner->hide();
    m_column->addWidget(m_banner);

    m_error = new AuthMessageBox(AuthMessageBox::Kind::error, content);
    m_column->addWidget(m_error);

    m_user = new AuthField(QStringLiteral("Kullanıcı Adı veya E-posta"),
                           QStringLiteral("ornek@isletme.com"),
                           QStringLiteral("person"),
                           false,
                           content);
    m_user->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_column->addWidget(m_user);
    m_password = new AuthField(QStringLiteral("Şifre"),
                               QStringLiteral("••••••••"),
                               QStringLiteral("lock"),
                               true,
                               content);
    m_password->edit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_column->addWidget(m_password);
    // Enter in the name field moves on to the password; Enter there submits through the same slot
    // as the button.
    connect(m_user->edit(), &QLineEdit::returnPressed, this, [this] {
        m_password->edit()->setFocus();
    });
    connect(m_password->edit(), &QLineEdit::returnPressed, this, &LoginFormPage::handleLogin);

    auto *row = new QHBoxLayout;
    m_remember = new QCheckBox(QStringLiteral("Beni Hatırla"), content);
    m_remember->setObjectName(QStringLiteral("Beni Hatırla"));
    // Only a starting value; the stored preference replaces it when the saved data is loaded.
    m_remember->setChecked(true);
    row->addWidget(m_remember);
    row->addStretch(1);
    auto *forgot = AuthDialogs::textButton(QStringLiteral("Şifremi unuttum?"), AppColors::primary);
    forgot->setParent(content);
    connect(forgot, &QPushButton::clicked, this, [this] {
        m_container.read(routerProvider)->push(AppRoutes::forgotPassword);
    });
    row->addWidget(forgot);
    m_column->addLayout(row);

    m_signIn = new AuthPrimaryButton(QStringLiteral("Giriş Yap"), 54, content);
    connect(m_signIn, &AuthPrimaryButton::clicked, this, &LoginFormPage::handleLogin);
    m_column->addWidget(m_signIn);

    auto *registerRow = new QHBoxLayout;
    registerRow->addStretch(1);
    auto *noAccount = KitText::label(
            QStringLiteral("Hesabınız yok mu? "), AppTextStyle::bodyMedium, content);
    KitText::setColor(noAccount, AppColors::muted);
    registerRow->addWidget(noAccount);
    auto *create = AuthDialogs::textButton(QStringLiteral("Hesap Oluştur"), AppColors::primary);
    create->setParent(content);
    connect(create, &QPushButton::clicked, this, [this] {
        m_container.read(routerProvider)->go(AppRoutes::registerAccount);
    });
    registerRow->addWidget(create);
    registerRow->addStretch(1);
    m_column->addLayout(registerRow);
    m_column->addStretch(1);

    const auto auth = m_container.read(authNotifierProvider);
    // With this page as receiver, Qt drops the connection when the page is destroyed, so a
    // notifier that outlives it cannot call into a dead widget.
    connect(auth.get(), &StateNotifierBase::changed, this, &LoginFormPage::onAuthState);
    // Queued for the next turn of the event loop, so it runs after the constructor has returned.
    // Since the page is the timer's context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, &LoginFormPage::loadSavedCredentialsAndLogoutInfo);
}

QWidget *LoginFormPage::buildBanner(QWidget *parent)
{
    auto *banner = new BannerFrame(parent);
    banner->setObjectName(QStringLiteral("logoutBanner"));
    auto *layout = new QHBoxLayout(banner);
    layout->setContentsMargins(14, 12, 8, 8);
    layout->setSpacing(10);
    auto *icon = new QLabel(banner);
    icon->setPixmap(KitIcon::pixmap(
            QStringLiteral("info"), AppColors::warning, 22, banner->devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(KitText::label(QStringLiteral("Önceki Oturum Kapanma Nedeni"),
                                    KitText::font(AppTextStyle::labelLarge, QFont::Bold),
                                    kLoginDarkOrange,
                                    banner));
    // The reason and time labels start empty and are kept as members because their text arrives
    // later, when the logout data is loaded.
    m_bannerReason = KitText::label(QString(), AppTextStyle::bodyMedium, banner);
    KitText::setColor(m_bannerReason, kLoginDarkOrange);
    m_bannerReason->setWordWrap(true);
    texts->addWidget(m_bannerReason);
    m_bannerTime = KitText::label(QString(), AppTextStyle::bodySmall, banner);
    KitText::setColor(m_bannerTime, kLoginDarkOrange);
    texts->addWidget(m_bannerTime);
    auto *details
            = AuthDialogs::textButton(QStringLiteral("Ayrıntılar & Geçmiş"), kLoginDarkOrange);
    details->setParent(banner);
    connect(details, &QPushButton::clicked, this, &LoginFormPage::showLogoutDetailsDialog);
    texts->addWidget(details, 0, Qt::AlignRight);
    layout->addLayout(texts, 1);
    auto *close = new QToolButton(banner);
    close->setObjectName(QStringLiteral("closeBanner"));
    close->setToolTip(QStringLiteral("Kapat"));
    close->setIcon(KitIcon::icon(QStringLiteral("close"), kLoginDarkOrange, 18));
    connect(close, &QToolButton::clicked, this, &LoginFormPage::closeBanner);
    layout->addWidget(close, 0, Qt::AlignTop);
    return banner;
}

// Left and right margin for a given page width. Above 600 the form takes the middle half: at 1000
// each side gets 250, leaving 500. At 600 or below the margin is a fixed 24, so the step is
// abrupt: 600 gives 24, 601 gives 150.
int LoginFormPage::sideMargin(int width)
{
    return width > 600 ? width / 4 : 24;
}

QString LoginFormPage::formatLogoutTime(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm (dd.MM.yyyy)"));
}

// Fills the form and the banner from what the notifier has stored. Missing or empty remembered
// values leave their field untouched.
void LoginFormPage::loadSavedCredentialsAndLogoutInfo()
{
    const auto auth = m_container.read(authNotifierProvider);
    m_remember->setChecked(auth->isRememberMeEnabled());
    if (const auto name = auth->getRememberedUsername(); name && !name->isEmpty())
        m_user->setText(*name);
    if (const auto password = auth->getRememberedPassword(); password && !password->isEmpty())
        m_password->setText(*password);
    m_lastReason = auth->getLastLogoutReason();
    m_lastTime = auth->getLastLogoutTime();
    m_lastCode = auth->getLastLogoutCode();
    m_lastDetails = auth->getLastLogoutDetails();
    // The banner needs a non-empty reason and a code other than the manual logout one. A missing
    // code compares unequal to it, so a reason stored without a code is still shown.
    const bool visible
            = m_lastReason && !m_lastReason->isEmpty() && m_lastCode != AuthService::kManualLogout;
    if (visible) {
        m_bannerReason->setText(*m_lastReason);
        m_bannerTime->setText(m_lastTime ? QStringLiteral("Zaman: ") + formatLogoutTime(*m_lastTime)
                                         : QString());
        // Hides the label when there is no time, so that no empty line remains under the reason.
        m_bannerTime->setVisible(m_lastTime.has_value());
    }
    m_banner->setVisible(visible);
}

void LoginFormPage::handleLogin()
{
    // Both the button and Enter lead here, so the flag is tested before anything else to keep one
    // attempt in flight at a time.
    if (m_busy)
        return;
    const QString user = m_user->text().trimmed();
    // Unlike the name, the password is not trimmed, because spaces can be part of it. A password
    // of spaces alone therefore passes the check below.
    const QString password = m_password->text();
    if (user.isEmpty() || password.isEmpty()) {
        m_error->setText(QStringLiteral("Kullanıcı adı ve şifre zorunludur."));
        return;
    }
    // Busy must be set and the old error cleared before login() is called. onAuthState ignores
    // errors while the page is not busy, so a failure reported during the call itself would be
    // lost, and clearing afterwards would wipe its message.
    setBusy(true);
    m_error->setText(QString());
    // The holder reports through its state; the screen follows that, not the task.
    m_container.read(authNotifierProvider)->login(user, password, m_remember->isChecked());
}

// Runs on every change the notifier signals, including those this page did not cause. Success
// leads to the home route whether or not the page is busy.
void LoginFormPage::onAuthState()
{
    const auto auth = m_container.read(authNotifierProvider);
    const AppState<AuthUser> &state = auth->state();
    if (state.isSuccess()) {
        setBusy(false);
        m_container.read(routerProvider)->go(AppRoutes::home);
        return;
    }
    // Errors count only while an attempt from this page is pending. Other states, such as loading,
    // fall through here as well and leave the busy flag set.
    if (!state.isError() || !m_busy)
        return;
    setBusy(false);
    const std::shared_ptr<const AppException> error = state.errorOrNull();
    QString text = error->message();
    // The exception type picks the wording: an unknown one is replaced by a fixed sentence, a
    // validation message "x" becomes "Invalid input: x", and the rest show their own message.
    if (dynamic_cast<const UnknownException *>(error.get()))
        text = QStringLiteral("An unexpected error occurred");
    else if (dynamic_cast<const ValidationException *>(error.get()))
        text = QStringLiteral("Invalid input: ") + error->message();
    m_error->setText(text);
}

// Keeps the flag, the button and both fields in step; change the state through here rather than by
// setting m_busy alone.
void LoginFormPage::setBusy(bool busy)
{
    m_busy = busy;
    m_signIn->setBusy(busy);
    m_user->edit()->setEnabled(!busy);
    m_password->edit()->setEnabled(!busy);
}

// Asks the auth service to forget the reason, then hides the banner. The copies held in the page's
// members stay as they were.
void LoginFormPage::closeBanner()
{
    try {
        m_container.read(authServiceProvider)->clearLastLogoutReason();
    } catch (const std::exception &) {
        // The banner goes whatever the outcome; it may come back on the next visit.
    }
    m_banner->hide();
}

// Shows the last logout from the members loaded earlier, followed by history read afresh from the
// notifier on each opening. A missing reason shows as "-" and a missing code as "UNKNOWN", while
// the time and details rows are left out when absent.
void LoginFormPage::showLogoutDetailsDialog()
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(
            detailRow(QStringLiteral("Neden"), m_lastReason.value_or(QStringLiteral("-"))));
    layout->addWidget(detailRow(QStringLiteral("Hata / Durum Kodu"),
                                m_lastCode.value_or(QStringLiteral("UNKNOWN"))));
    if (m_lastTime)
        layout->addWidget(detailRow(QStringLiteral("Zaman"), fullTime(*m_lastTime)));
    if (m_lastDetails && !m_lastDetails->isEmpty())
        layout->addWidget(detailRow(QStringLiteral("Açıklama / Parametreler"), *m_lastDetails));
    auto *divider = new QWidget(body);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::border.name()));
    layout->addWidget(divider);
    layout->addWidget(KitText::label(QStringLiteral("Geçmiş Çıkış Kayıtları (Son Oturumlar):"),
                                     KitText::font(AppTextStyle::labelLarge, QFont::Bold),
                                     AppColors::ink,
                                     body));
    const std::vector<Json> history = m_container.read(authNotifierProvider)->getLogoutHistory();
    // Shows at most the first five entries, in the order the notifier returns them; an empty
    // history leaves just the heading.
    for (size_t i = 0; i < history.size() && i < 5; ++i) {
        const Json &entry = history[i];
        // The key is checked first because reading a missing key through a const Json does not
        // insert it and is not a valid access.
        const QString code = entry.contains("code") ? textOf(entry["code"]) : QString();
        QString time;
        // The time is shown only if it is a string that parses; otherwise its label stays blank
        // and the card still appears.
        if (entry.contains("time") && entry["time"].is_string()) {
            if (const auto parsed = json::readDateTime(textOf(entry["time"])))
                time = fullTime(*parsed);
        }
        auto *card = new QFrame(body);
        card->setProperty("kind", QStringLiteral("card"));
        auto *cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(10, 8, 10, 8);
        auto *head = new QHBoxLayout;
        head->addWidget(KitText::label(code.isEmpty() ? QStringLiteral("LOGOUT") : code,
                                       KitText::font(AppTextStyle::labelMedium, QFont::Bold),
                                       AppColors::ink,
                                       card));
        head->addStretch(1);
        head->addWidget(KitText::label(time, AppTextStyle::labelSmall, card));
        cardLayout->addLayout(head);
        auto *reason
                = KitText::label(entry.contains("reason") ? textOf(entry["reason"]) : QString(),
                                 AppTextStyle::bodySmall,
                                 card);
        reason->setWordWrap(true);
        cardLayout->addWidget(reason);
        layout->addWidget(card);
    }
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the body here, and with it all the rows and cards.
    scroll->setWidget(body);
    // Measured after the cards are added, so the hint covers them. A body of 300 asks for 300; one
    // of 900 asks for 420 and scrolls.
    scroll->setMinimumHeight(qMin(body->sizeHint().height(), 420));
    auto *close = AuthDialogs::textButton(QStringLiteral("Kapat"), AppColors::primary);
    QWidget *content = AuthDialogs::frame(QStringLiteral("history"),
                                          AppColors::primary,
                                          QStringLiteral("Oturum Kapanma Detayları"),
                                          scroll,
                                          { close });
    HostOverlay *dialog = AuthDialogs::open(this, content, QSize(480, 560));
    // Connected last because the overlay exists only once open() has returned. Using it as the
    // context ends the connection along with the dialog.
    connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
}

void LoginFormPage::resizeEvent(QResizeEvent *event)
{
    // Inside a resize event width() is already the new width, so the margins follow the page on
    // each resize.
    const int side = sideMargin(width());
    m_column->setContentsMargins(side, 24, side, 24);
    QWidget::resizeEvent(event);
}

} // namespace korvane
