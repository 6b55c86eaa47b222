/*
 * Builds the welcome column from top to bottom and keeps two parts of it current: the side
 * margins, set again on each resize, and the warning box about the last session. readLastLogout
 * fills or empties that box from the auth notifier; the constructor runs it once the box exists,
 * and showEvent runs it again, so a page shown a second time does not keep an old reason. The
 * buttons leave through navigate, which reads the router from the container at the moment of the
 * click.
 */
#include "presentation/pages/auth/login_page.h"

#include "config/app_routes.h"
#include "config/theme/app_colors.h"
#include "infrastructure/auth/auth_service.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_text.h"
#include "providers/app/router_providers.h"
#include "providers/auth/auth_providers.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

namespace {

// readLastLogout puts this into rich text through name(), which gives "#c2410c".
const QColor kNoticeHeading { 0xC2, 0x41, 0x0C };

// The application icon: the packaged picture when there is one, else a light green square
// with a green storefront.
QLabel *applicationIcon(QWidget *parent)
{
    // The canvas is sized in device pixels but painted in logical ones: at a ratio of 1.5 it holds
    // 144 x 144 pixels while the painter still works on 96 x 96. The ratio is read once, here, so
    // a later change of screen does not redraw the icon.
    auto *label = new QLabel(parent);
    label->setFixedSize(96, 96);
    const qreal dpr = parent->devicePixelRatioF();
    QPixmap picture(QStringLiteral(":/branding/app/icon-color-192.png"));
    QPixmap canvas(QSize(96, 96) * dpr);
    canvas.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, and the corners outside the rounded square are not
    // painted below.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, 96, 96), 22, 22);
    if (!picture.isNull()) {
        painter.setClipPath(clip);
        painter.drawPixmap(QRect(0, 0, 96, 96), picture);
    } else {
        painter.fillPath(clip, AppColors::primaryContainer);
        // A 48 wide symbol placed at 24 leaves 24 on the other side, so it sits in the middle of
        // 96.
        painter.drawPixmap(
                24, 24, KitIcon::pixmap(QStringLiteral("storefront"), AppColors::primary, 48, dpr));
    }
    painter.end();
    label->setPixmap(canvas);
    return label;
}

// The caption doubles as the object name, so changing the text also changes the name by which the
// button is found.
QPushButton *wideButton(const QString &text, const QString &icon, bool primary, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(text);
    button->setFixedHeight(60);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(22, 22));
    if (primary) {
        button->setIcon(KitIcon::icon(icon, Qt::white, 22));
        button->setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; border-radius: 14px;"
                                             " padding: 0px 24px; min-height: 60px;"
                                             " max-height: 60px; }"));
    } else {
        button->setIcon(KitIcon::icon(icon, AppColors::ink, 22));
        // The border comes on top of the height given in the style sheet: 58 plus 1 above and 1
        // below makes the fixed 60.
        button->setStyleSheet(
                QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                               " border-radius: 14px; font-size: 16px; padding: 0px 24px; "
                               "min-height: 58px;"
                               " max-height: 58px; }"
                               "QPushButton:hover { background: %3; }")
                        .arg(AppColors::ink.name(),
                             QStringLiteral("#C9D3CD"),
                             AppColors::pageBackground.name()));
    }
    return button;
}

} // namespace

LoginPage::LoginPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("loginPage"));
    QVBoxLayout *outer = authPageColumn(this);
    QWidget *content = addAuthScrollContent(this, outer, 0);
    m_column = new QVBoxLayout(content);
    m_column->setSpacing(0);
    // This stretch and the one after the last button share the spare height, which centres the
    // column vertically.
    m_column->addStretch(1);

    m_column->addWidget(applicationIcon(this), 0, Qt::AlignHCenter);
    m_column->addSpacing(20);
    auto *title = KitText::label(
            QStringLiteral("Korvane OS"),
            AppTypography::make(AppTypography::displayFamily(), 32, QFont::ExtraBold),
            AppColors::ink,
            content);
    title->setAlignment(Qt::AlignCenter);
    m_column->addWidget(title);
    m_column->addSpacing(4);
    auto *welcome = KitText::label(QStringLiteral("Hoş Geldiniz"),
                                   AppTypography::make(AppTypography::textFamily(), 16, 400),
                                   AppColors::muted,
                                   content);
    welcome->setAlignment(Qt::AlignCenter);
    m_column->addWidget(welcome);
    m_column->addSpacing(28);

    auto *notice = new AuthMessageBox(AuthMessageBox::Kind::warning, content);
    notice->setObjectName(QStringLiteral("logoutNotice"));
    m_notice = notice;
    // The warning box carries its heading above the reason.
    m_noticeText = notice->findChildren<QLabel *>().value(1);
    // value(1) gives null when the box has fewer than two labels; font and colour are then left as
    // they are.
    if (m_noticeText) {
        m_noticeText->setFont(AppTypography::make(AppTypography::textFamily(), 12, 400));
        KitText::setColor(m_noticeText, AppColors::warning);
    }
    m_column->addWidget(m_notice);
    m_column->addSpacing(16);

    auto *create = wideButton(
            QStringLiteral("Hesap Oluştur"), QStringLiteral("person_add"), true, content);
    connect(create, &QPushButton::clicked, this, [this] {
        navigate(AppRoutes::registerAccount, false);
    });
    m_column->addWidget(create);
    m_column->addSpacing(14);
    auto *signIn = wideButton(QStringLiteral("Giriş Yap"), QStringLiteral("login"), false, content);
    connect(signIn, &QPushButton::clicked, this, [this] { navigate(AppRoutes::loginForm, false); });
    m_column->addWidget(signIn);
    m_column->addSpacing(12);
    auto *forgot = new QPushButton(QStringLiteral("Şifremi unuttum"), content);
    forgot->setObjectName(QStringLiteral("Şifremi unuttum"));
    forgot->setProperty("kind", QStringLiteral("text"));
    forgot->setCursor(Qt::PointingHandCursor);
    forgot->setStyleSheet(QStringLiteral("QPushButton { text-decoration: underline; color: %1;"
                                         " font-weight: 600; }")
                                  .arg(AppColors::muted.name()));
    // Password recovery is pushed, while the two wide buttons go to their page.
    connect(forgot, &QPushButton::clicked, this, [this] {
        navigate(AppRoutes::forgotPassword, true);
    });
    m_column->addWidget(forgot, 0, Qt::AlignHCenter);
    m_column->addStretch(1);

    readLastLogout();
}

// A width of 1000 gives 250 on each side and leaves 500 for the content; 600 still gets 28, and
// 601 jumps to 150.
int LoginPage::sideMargin(int width)
{
    return width > 600 ? width / 4 : 28;
}

void LoginPage::readLastLogout()
{
    std::optional<QString> reason;
    std::optional<QString> code;
    try {
        const auto auth = m_container.read(authNotifierProvider);
        reason = auth->getLastLogoutReason();
        code = auth->getLastLogoutCode();
    } catch (const std::exception &) {
        // Without the record there is simply nothing to tell.
    }
    // An absent code differs from kManualLogout, so a reason without a code is still told.
    const bool shown = reason && !reason->isEmpty() && code != AuthService::kManualLogout;
    // m_notice is kept as a plain QWidget; the cast holds only as long as the constructor stores
    // an AuthMessageBox there.
    auto *notice = static_cast<AuthMessageBox *>(m_notice);
    if (!shown) {
        notice->setText(QString());
        return;
    }
    // The reason is escaped because the text is rich: a "<" in it must not start a tag. Both
    // values go into one arg call, so a "%1" inside the reason is not replaced.
    notice->setText(QStringLiteral("<b style=\"color:%1\">Önceki Oturum Kapanma Nedeni</b><br>%2")
                            .arg(kNoticeHeading.name(), reason->toHtmlEscaped()));
}

void LoginPage::navigate(const QString &location, bool push)
{
    const auto router = m_container.read(routerProvider);
    if (push)
        router->push(location);
    else
        router->go(location);
}

void LoginPage::resizeEvent(QResizeEvent *event)
{
    // width() already holds the new size when the event arrives.
    const int side = sideMargin(width());
    m_column->setContentsMargins(side, 32, side, 32);
    QWidget::resizeEvent(event);
}

void LoginPage::showEvent(QShowEvent *event)
{
    readLastLogout();
    QWidget::showEvent(event);
}

} // namespace korvane
