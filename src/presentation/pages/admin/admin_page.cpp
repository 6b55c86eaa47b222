/*
 * Shows an administration page to signed-in users with the admin, owner or sysadmin role, and a
 * lock notice to everyone else. Control runs through rebuild(): the constructor calls it once, and
 * changes of the user or the sync state call it again to read both, build a fresh body and swap it
 * for the old one. The body is stacked from small painted widgets, and the sync status decides the
 * pulse dot's colour, the alert card and the look of the recovery tile. Taps open the recovery and
 * audit pages in overlays, or a dialog with the full device id.
 */
#include "presentation/pages/admin/admin_page.h"

#include "config/theme/app_colors.h"
#include "config/theme/app_typography.h"
#include "platform/container/container.h"
#include "platform/logging/log_categories.h"
#include "presentation/pages/admin/audit_center_page.h"
#include "presentation/pages/admin/recovery_center_page.h"
#include "presentation/pages/settings/settings_page.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_painting.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/app/core_service_providers.h"
#include "providers/auth/auth_providers.h"
#include "providers/sync/sync_providers.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace korvane {
namespace {

// The style sheets below spell some of these colours again as text: #E2E8F0 under the title bar,
// #10B981 on the avatar and #EF4444 on the "İncele" button. A change here has to be repeated
// there, or painted and styled parts drift apart.
const QColor kAdminDark { 0x0F, 0x17, 0x2A };
const QColor kAdminDarkEnd { 0x1E, 0x29, 0x3B };
const QColor kAdminGrey { 0x64, 0x74, 0x8B };
const QColor kAdminLightGrey { 0x94, 0xA3, 0xB8 };
const QColor kAdminLine { 0xE2, 0xE8, 0xF0 };
const QColor kAdminPale { 0xF1, 0xF5, 0xF9 };
const QColor kAdminGreen { 0x10, 0xB9, 0x81 };
const QColor kAdminRed { 0xEF, 0x44, 0x44 };
const QColor kAdminBlue { 0x3B, 0x82, 0xF6 };
const QColor kAdminPurple { 0x8B, 0x5C, 0xF6 };

QFont adminFont(int size, int weight)
{
    return AppTypography::make(AppTypography::textFamily(), size, weight);
}

// A box painted behind its children: fill, optional border, radius and, for the welcome card, a
// diagonal gradient.
class AdminBox final : public QWidget
{
public:
    // A valid gradientEnd switches the box to the gradient, and the border is then ignored. There
    // is no parent argument: the box gets its parent when a layout of a parented widget takes it
    // in.
    AdminBox(QColor fill, QColor border, int radius, QColor gradientEnd = QColor())
        : m_fill(fill)
        , m_border(border)
        , m_radius(radius)
        , m_gradientEnd(gradientEnd)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_gradientEnd.isValid()) {
            // The gradient runs corner to corner of the current size, so it is built anew on each
            // paint and follows a resize.
            QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
            gradient.setColorAt(0, m_fill);
            gradient.setColorAt(1, m_gradientEnd);
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
            painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
            return;
        }
        KitPainting::roundedBox(painter, rect(), m_radius, m_fill, m_border);
    }

private:
    QColor m_fill;
    QColor m_border;
    int m_radius;
    QColor m_gradientEnd;
};

// The health dot: green or red with a glow that swells and fades over 2 s each way while shown.
class AdminPulseDot final : public QWidget
{
public:
    // The health is fixed for the dot's life; a change of status shows up because rebuild()
    // creates a new dot. The state is also exposed as properties, for example dotColor "#10b981"
    // when healthy. color() can be called here because m_healthy is already initialised.
    explicit AdminPulseDot(bool healthy, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_healthy(healthy)
    {
        setObjectName(QStringLiteral("systemPulseDot"));
        setProperty("healthy", healthy);
        setProperty("dotColor", color().name());
        setFixedSize(30, 30);
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        // The middle key turns one 4000 ms run into a rise and a fall. Start and end are both 0,
        // so the endless loop restarts without a jump.
        m_animation->setKeyValueAt(0.5, 1.0);
        m_animation->setEndValue(0.0);
        m_animation->setDuration(4000);
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_value = v.toDouble();
            update();
        });
    }

protected:
    QColor color() const { return m_healthy ? kAdminGreen : kAdminRed; }
    // The animation runs only while the dot is visible, so a hidden page causes no timer work or
    // repaints. Starting after a stop begins again at 0, the faintest glow.
    void showEvent(QShowEvent *) override { m_animation->start(); }
    void hideEvent(QHideEvent *) override { m_animation->stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        // The blur goes from 4 to 10 as m_value goes from 0 to 1, so the halo's radius, 6 + blur,
        // goes from 10 to 16. At the peak that is one pixel more than half of the 30 pixel widget,
        // but the colour has faded out almost entirely there.
        const qreal blur = 4 + 6 * m_value;
        QColor glow = color();
        glow.setAlphaF(0.2 + 0.4 * m_value);
        QRadialGradient halo(centre, 5 + 1 + blur);
        halo.setColorAt(0, glow);
        // Keeps the glow at full strength up to radius 5, the edge of the solid dot, so that the
        // fade begins where the dot ends. At rest the stop is 5 / 10 = 0.5, at the peak 5 / 16 =
        // 0.3125.
        halo.setColorAt(5.0 / (6 + blur), glow);
        // The end colour is the same hue with no alpha, which makes the halo fade in its own
        // colour.
        QColor clear = glow;
        clear.setAlphaF(0);
        halo.setColorAt(1, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(centre, 6 + blur, 6 + blur);
        painter.setBrush(color());
        painter.drawEllipse(centre, 5, 5);
    }

private:
    bool m_healthy;
    qreal m_value = 0.0;
    QVariantAnimation *m_animation = nullptr;
};

// One row of a card: the tinted icon square (with an optional badge), title over subtitle and a
// chevron; a tap anywhere runs it.
class AdminTile final : public QAbstractButton
{
public:
    // The icon, texts and chevron are child labels arranged by the layout; paintEvent() adds the
    // hover fill, the icon's tint and the badge beneath them. An empty badge means that none is
    // drawn, and badgeColor then has no effect.
    AdminTile(const QString &icon,
              const QColor &accent,
              const QString &title,
              const QString &subtitle,
              const QString &badge = QString(),
              QColor badgeColor = kAdminRed)
        : m_accent(accent)
        , m_badge(badge)
        , m_badgeColor(badgeColor)
    {
        setObjectName(title);
        setAccessibleName(title);
        // What the tile says, whatever its width cuts off.
        setProperty("subtitle", subtitle);
        setProperty("badge", badge);
        setProperty("accent", accent.name());
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the tile when the pointer enters or leaves. Without it the underMouse()
        // fill in paintEvent() could appear or vanish late.
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        auto *square = new QLabel(this);
        square->setFixedSize(40, 40);
        square->setAlignment(Qt::AlignCenter);
        square->setPixmap(KitIcon::pixmap(icon, accent, 20, devicePixelRatioF()));
        // Kept because paintEvent() reads the label's geometry to place the tint and the badge.
        m_square = square;
        row->addWidget(square);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(KitText::label(title, adminFont(14, 600), kAdminDark, this));
        m_subtitle = KitText::label(subtitle, adminFont(11, 400), kAdminGrey, this);
        m_subtitle->setObjectName(QStringLiteral("subtitle"));
        m_subtitle->setMinimumWidth(0);
        // Ignored lets the label become narrower than its text and keeps the text from widening
        // the tile. It also means that the shortened text set in resizeEvent() does not feed back
        // into the row's width.
        m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The label's own text gets replaced by a shortened one, so the whole subtitle is kept
        // here as the source for each new width.
        m_fullSubtitle = subtitle;
        texts->addWidget(m_subtitle);
        row->addLayout(texts, 1);
        auto *chevron = new QLabel(this);
        chevron->setPixmap(
                KitIcon::pixmap(QStringLiteral("chevron_right"), kAdminLightGrey, 18, devicePixelRatioF()));
        row->addWidget(chevron);
    }

    // Relies on the row layout that the constructor installs; without a layout this would
    // dereference null.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QAbstractButton::resizeEvent(event);
        // Shortens from the full subtitle, never from the text on show, so a tile that grows wider
        // gets its words back. The base call comes first, and qMax() keeps the width from being
        // negative.
        m_subtitle->setText(m_subtitle->fontMetrics().elidedText(
                m_fullSubtitle, Qt::ElideRight, qMax(0, m_subtitle->width())));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pressed wins over hovered: opacity 0.10 while down, 0.04 when the pointer is merely over
        // the tile. This is painted first so that the tint and badge lie on top of it.
        if (isDown() || underMouse())
            painter.fillRect(rect(), AppColors::withOpacity(kAdminGrey, isDown() ? 0.10 : 0.04));
        const QRectF square = QRectF(m_square->geometry());
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(m_accent, 0.10));
        painter.drawRoundedRect(square, 10, 10);
        if (m_badge.isEmpty())
            return;
        // A 16 pixel circle over the square's top right corner. With the square at (16, 14) and 40
        // wide, it spans x 45 to 61 and y 9 to 25, which stays inside the tile and clear of the
        // texts starting at x 68.
        const QRectF dot(square.right() - 11, square.top() - 5, 16, 16);
        painter.setBrush(m_badgeColor);
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawEllipse(dot);
        painter.setPen(Qt::white);
        painter.setFont(adminFont(9, 700));
        painter.drawText(dot, Qt::AlignCenter, m_badge);
    }

private:
    QColor m_accent;
    QString m_badge;
    QColor m_badgeColor;
    QLabel *m_square = nullptr;
    QLabel *m_subtitle = nullptr;
    QString m_fullSubtitle;
};

// A thin line between two tiles, indented 68 at the start and 16 at the end.
class AdminDivider final : public QWidget
{
public:
    AdminDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The 68 matches the tile's text column: 16 margin + 40 icon square + 12 spacing, and the
        // 16 its right margin; change them together. In a card 400 wide the line is 316 long, and
        // below 84 it has no width rather than a negative one.
        painter.fillRect(QRect(68, 0, qMax(0, width() - 68 - 16), 1), kAdminLine);
    }
};

} // namespace

// Shortens the id for the tile: up to and including kDeviceIdShown characters it is shown whole,
// beyond that it is cut there and "..." is added. An empty id, which deviceId() returns on
// failure, becomes a message; the dialog borrows that message too.
QString AdminPage::deviceIdSubtitle(const QString &deviceId)
{
    if (deviceId.isEmpty())
        return QStringLiteral("Cihaz kimliği alınamadı");
    if (deviceId.size() > kDeviceIdShown)
        return deviceId.left(kDeviceIdShown) + QStringLiteral("...");
    return deviceId;
}

// The first character in upper case, so "ayşe" gives "A". An empty name also gives "A", so the
// avatar circle is never blank.
QString AdminPage::avatarLetter(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("A") : name.left(1).toUpper();
}

AdminPage::AdminPage(Container &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("adminPage"));
    // A plain QWidget subclass paints a style sheet background only with this attribute. The
    // #adminPage selector keeps the colour from spreading to the children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#adminPage { background: #F5F7F5; }"));
    // The layout has to exist before any rebuild(), which puts the body into it.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_container.listen(currentUserProvider, this, [this] { rebuild(); });
    // Reading or listening to the sync provider may throw. The page then still opens, but without
    // following sync changes; changes of the user keep triggering rebuild().
    try {
        m_container.read(syncProvider);
        m_container.listen(syncProvider, this, [this] { rebuild(); });
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "Admin centre without sync state:" << error.what();
    }
    rebuild();
}

// Turns a failure into a logged warning and an empty string, so callers test for empty and need no
// try block of their own.
QString AdminPage::deviceId() const
{
    try {
        return m_container.read(deviceManagerProvider)->getDeviceId();
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "Device id unavailable:" << error.what();
        return QString();
    }
}

// Recomputes everything from the providers and replaces the whole body. State living in the old
// widgets, such as the scroll position, is lost, and pointers to them must not be kept across a
// call.
void AdminPage::rebuild()
{
    std::optional<AuthUser> user;
    try {
        user = *m_container.read(currentUserProvider);
    } catch (const std::exception &) {
        // A user that cannot be read counts as nobody signed in, so the page locks instead of
        // opening.
        user.reset();
    }
    const bool allowed = user
            && (user->role() == UserRole::admin || user->role() == UserRole::owner
                || user->role() == UserRole::sysadmin);
    // The sync state is read only for allowed users. For others, and when the read throws, a
    // default SyncState stands, and m_healthy follows from its status.
    SyncState sync;
    if (allowed) {
        try {
            sync = m_container.read(syncProvider)->state();
        } catch (const std::exception &) {
            sync = SyncState();
        }
    }
    m_locked = !allowed;
    // Has to be set before the body is built, because buildTitleBar() takes the dot's colour from
    // this member and not from a parameter.
    m_healthy = sync.status != SyncStatus::error;
    // Both point into the old body. They are cleared first because the builders set them only when
    // they create the widget: a locked page has neither, a healthy one has no alert card.
    m_alertCard = nullptr;
    m_pulseDot = nullptr;
    // user is dereferenced only when allowed is true, which implies that it holds a value.
    QWidget *body = allowed ? buildCentre(user->name(), m_healthy, sync.lastError.value_or(QString()))
                            : buildLocked();
    if (m_body) {
        // The layout hands the old widget's item back to be deleted.
        delete m_layout->replaceWidget(m_body, body);
        // Out of the page at once, deleted once the running event is over.
        m_body->hide();
        // Leaving the parent at once means that lookups among the page's children find only the
        // new body, even before the deferred deletion runs.
        m_body->setParent(nullptr);
        m_body->deleteLater();
    } else {
        m_layout->addWidget(body);
    }
    m_body = body;
}

// Shared by both bodies. The close button only emits closeRequested(), so whoever shows the page
// decides how it goes away.
QWidget *AdminPage::buildTitleBar(const QString &title, bool withDot)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("adminTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#adminTitleBar { background: white; border-bottom: 1px solid "
                                      "#E2E8F0; }"));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    auto *back = KitIcon::closeButton(bar, AppColors::primary, QStringLiteral("adminClose"),
                                      QStringLiteral("Kapat"));
    connect(back, &QToolButton::clicked, this, &AdminPage::closeRequested);
    row->addWidget(back);
    auto *label = KitText::label(title, adminFont(18, 700), kAdminDark, bar);
    label->setObjectName(QStringLiteral("adminTitle"));
    row->addWidget(label, 1);
    if (withDot) {
        auto *dot = new AdminPulseDot(m_healthy, bar);
        m_pulseDot = dot;
        row->addWidget(dot);
    }
    return bar;
}

// Built without the dot, since the sync state has not been read for this user. The close button
// still works.
QWidget *AdminPage::buildLocked()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buildTitleBar(QStringLiteral("Admin Paneli"), false));
    column->addStretch(1);
    auto *lock = new QLabel(page);
    lock->setPixmap(KitIcon::pixmap(QStringLiteral("lock"), kAdminGrey, 52, devicePixelRatioF()));
    lock->setAlignment(Qt::AlignCenter);
    column->addWidget(lock);
    column->addSpacing(12);
    auto *text = KitText::label(QStringLiteral("Bu alana erişim için yönetici yetkisi gereklidir."),
                                adminFont(14, 400),
                                kAdminGrey,
                                page);
    text->setObjectName(QStringLiteral("lockedText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    // Weighs against the stretch of 1 above the lock: of 300 spare pixels, 100 go above and 200
    // below, so the notice sits higher than the middle.
    column->addStretch(2);
    return page;
}

// The healthy flag decides two things here: an unhealthy sync adds the alert card under the
// welcome card, and it turns the recovery tile red with a "!" badge and a warning subtitle.
QWidget *AdminPage::buildCentre(const QString &userName, bool healthy, const QString &lastError)
{
    auto *page = new QWidget;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTitleBar(QStringLiteral("Admin Kontrol Merkezi"), true));

    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(buildWelcomeCard(userName));
    if (!healthy)
        column->addWidget(buildAlertCard(lastError));
    column->addWidget(buildSectionHeader(QStringLiteral("⚡ SİSTEM & SENKRONİZASYON")));

    auto *recovery = healthy
            ? new AdminTile(QStringLiteral("cloud_sync"), kAdminBlue,
                            QStringLiteral("Senkronizasyon & Kurtarma"),
                            QStringLiteral("Tüm sync oturumları ve incident geçmişi"))
            : new AdminTile(QStringLiteral("cloud_sync"), kAdminRed,
                            QStringLiteral("Senkronizasyon & Kurtarma"),
                            QStringLiteral("⚠️ Aktif çakışma — dokunun"), QStringLiteral("!"));
    connect(recovery, &QAbstractButton::clicked, this, &AdminPage::openRecoveryCenter);
    auto *audit = new AdminTile(QStringLiteral("history"), kAdminPurple,
                                QStringLiteral("Denetim Merkezi"),
                                QStringLiteral("Fiyat değişimleri, silmeler ve sistem kayıtları"));
    connect(audit, &QAbstractButton::clicked, this, &AdminPage::openAuditCenter);
    // The tiles and the divider are created without a parent; the card's layout takes them over,
    // and they are deleted together with the body.
    column->addWidget(buildAdminCard({ recovery, new AdminDivider, audit }));

    auto *device = new AdminTile(QStringLiteral("device"), kAdminBlue, QStringLiteral("Cihaz Kimliği"),
                                 deviceIdSubtitle(deviceId()));
    connect(device, &QAbstractButton::clicked, this, [this] { showDeviceUuidDialog(); });
    column->addWidget(buildAdminCard({ device }));
    column->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width. With the horizontal bar off, long subtitles are
    // therefore shortened in the tiles instead of making the list wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches the list's background filling on, so this has to come after it.
    // Otherwise the list would cover the page's own background colour.
    list->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    return page;
}

QWidget *AdminPage::buildWelcomeCard(const QString &userName)
{
    auto *card = new AdminBox(kAdminDark, QColor(), 16, kAdminDarkEnd);
    card->setObjectName(QStringLiteral("welcomeCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    auto *avatar = new QLabel(avatarLetter(userName), card);
    avatar->setObjectName(QStringLiteral("avatarLetter"));
    avatar->setFixedSize(52, 52);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setFont(adminFont(20, 700));
    // The radius of 26 is half of the fixed 52 pixel size, which makes the square a circle; change
    // both together. An alpha of 51 out of 255 is 20 % of the letter's green.
    avatar->setStyleSheet(QStringLiteral("QLabel { background: rgba(16, 185, 129, 51); color: #10B981; "
                                         "border-radius: 26px; }"));
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(KitText::label(userName, adminFont(15, 700), Qt::white, card));
    // The same caption for all three allowed roles.
    texts->addWidget(KitText::label(QStringLiteral("Yönetici"), adminFont(12, 400), kAdminLightGrey, card));
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return card;
}

QWidget *AdminPage::buildAlertCard(const QString &lastError)
{
    auto *card = new AdminBox(AppColors::withOpacity(kAdminRed, 0.05),
                              AppColors::withOpacity(kAdminRed, 0.30), 12);
    card->setObjectName(QStringLiteral("alertCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto *icon = new QLabel(card);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("warning"), kAdminRed, 22, devicePixelRatioF()));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(KitText::label(QStringLiteral("Aktif Senkronizasyon Çakışması"),
                                    adminFont(13, 700), kAdminRed, card));
    // rebuild() passes an empty string when the state holds no error text, so the card still has
    // something to say.
    const QString shown = lastError.isEmpty() ? QStringLiteral("Bilinmeyen hata") : lastError;
    auto *error = KitText::label(shown, adminFont(11, 400), kAdminGrey, card);
    error->setObjectName(QStringLiteral("alertText"));
    error->setProperty("fullText", shown);
    // A long error must not widen the card, so the label takes just the width that is left and its
    // text may be cut off. The tooltip and the fullText property keep it whole.
    error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    error->setToolTip(shown);
    texts->addWidget(error);
    row->addLayout(texts, 1);
    auto *inspect = new QPushButton(QStringLiteral("İncele"), card);
    inspect->setObjectName(QStringLiteral("İncele"));
    inspect->setCursor(Qt::PointingHandCursor);
    inspect->setFixedHeight(26);
    inspect->setStyleSheet(QStringLiteral("QPushButton { background: #EF4444; color: white; border: none; "
                                          "border-radius: 13px; padding: 0px 14px; font-size: 11px; "
                                          "font-weight: 700; min-height: 0px; }"));
    connect(inspect, &QPushButton::clicked, this, &AdminPage::openRecoveryCenter);
    row->addWidget(inspect);
    // Remembered until the next rebuild(), which clears it before the card is deleted.
    m_alertCard = card;
    return card;
}

QWidget *AdminPage::buildSectionHeader(const QString &text)
{
    QFont font = adminFont(11, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    auto *label = KitText::label(text, font, kAdminGrey);
    label->setContentsMargins(4, 4, 0, 0);
    return label;
}

// Stacks the widgets in list order without gaps; the dividers are passed as ordinary entries. The
// card becomes their parent, so a widget can be put in only one card.
QWidget *AdminPage::buildAdminCard(const QList<QWidget *> &tiles)
{
    auto *card = new AdminBox(Qt::white, kAdminLine, 16);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    for (QWidget *tile : tiles)
        column->addWidget(tile);
    KitPainting::addShadow(card, 10, 2, 0.04);
    return card;
}

// The page is created without a parent and handed to openSubPage(). Its closeRequested() is tied
// to the overlay it sits in, and that link ends by itself when either of the two is destroyed.
void AdminPage::openRecoveryCenter()
{
    auto *page = new RecoveryCenterPage(m_container);
    HostOverlay *overlay = SettingsPage::openSubPage(this, page);
    connect(page, &RecoveryCenterPage::closeRequested, overlay, &HostOverlay::accept);
}

void AdminPage::openAuditCenter()
{
    auto *page = new AuditCenterPage(m_container);
    HostOverlay *overlay = SettingsPage::openSubPage(this, page);
    connect(page, &AuditCenterPage::closeRequested, overlay, &HostOverlay::accept);
}

// Reads the id afresh instead of taking it from the tile, which holds only the shortened form. The
// dialog is also returned, and the tile's click handler ignores it.
HostOverlay *AdminPage::showDeviceUuidDialog()
{
    const QString id = deviceId();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("deviceIdDialog"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *icon = new QLabel(content);
    icon->setPixmap(KitIcon::pixmap(QStringLiteral("device"), kAdminBlue, 22, devicePixelRatioF()));
    titleRow->addWidget(icon);
    titleRow->addWidget(KitText::label(QStringLiteral("Cihaz Kimliği"), adminFont(16, 700), kAdminDark, content), 1);
    column->addLayout(titleRow);
    auto *caption = KitText::label(QStringLiteral("Destek ekibi sizden bu cihazın kimliğini "
                                                  "isterse aşağıdaki değeri paylaşın."),
                                   adminFont(12, 400), kAdminGrey, content);
    caption->setWordWrap(true);
    column->addWidget(caption);
    auto *box = new AdminBox(kAdminPale, kAdminLine, 8);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 10, 12, 10);
    QFont mono(QStringLiteral("monospace"));
    // Asks for any fixed-width font when no family called "monospace" is installed, so similar
    // characters stay easy to compare.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    // The full id, wrapped and not shortened, because it is meant to be passed on. For an empty id
    // deviceIdSubtitle() supplies the message that it could not be obtained.
    auto *value = new QLabel(id.isEmpty() ? deviceIdSubtitle(id) : id, box);
    value->setObjectName(QStringLiteral("deviceIdValue"));
    value->setFont(mono);
    value->setWordWrap(true);
    // Lets the value be selected and copied with the mouse or the keyboard, which a label does not
    // allow by default.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    boxLayout->addWidget(value);
    column->addWidget(box);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Kapat"), content);
    close->setObjectName(QStringLiteral("Kapat"));
    close->setProperty("kind", QStringLiteral("text"));
    buttons->addWidget(close);
    column->addLayout(buttons);
    OverlayDialogOptions options;
    options.maxCardSize = QSize(440, 260);
    // Uses the top-level window and not the page's body as host, so the card is laid over the
    // window and not inside widgets that rebuild() replaces.
    auto *dialog = new OverlayDialog(window(), content, options);
    connect(close, &QPushButton::clicked, dialog, [dialog] { dialog->accept(); });
    dialog->open();
    return dialog;
}

} // namespace korvane
