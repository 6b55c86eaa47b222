/*
 * Links a WhatsApp account by QR code in a card over the host: it asks the cloud for the code,
 * draws it and polls the link's status until the account is connected or the card closes. show()
 * opens the overlay, starts loadQR() and turns the closing result into an optional bool. One state
 * value picks which of four views is visible; setQrState() and refresh() bring the widgets in line
 * with it. The network work runs in coroutines that can outlast the card, so they check after a
 * wait that the dialog still exists. stop() ends the polling and the pending pauses.
 */
#include "presentation/pages/notifications/evolution_qr_dialog.h"

#include "config/theme/app_colors.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "platform/async/alive_guard.h"
#include "platform/async/completer.h"
#include "platform/errors/app_error.h"
#include "presentation/widgets/app_notification_host.h"
#include "presentation/widgets/circular_progress.h"
#include "presentation/widgets/confirm_dialog.h"
#include "presentation/widgets/kit_icon.h"
#include "presentation/widgets/kit_motion.h"
#include "presentation/widgets/kit_text.h"
#include "presentation/widgets/overlay_dialog.h"
#include "providers/app/network_providers.h"
#include "providers/settings/settings_providers.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace korvane {
namespace {

constexpr int kEvolutionCardWidth = 420;
constexpr int kEvolutionQrFrame = 220;
// Four attempts have three pauses of 2000 ms between them, so a code that never gets ready turns
// into an error after about 6 seconds plus the time of the requests.
constexpr int kEvolutionAttempts = 4;
constexpr int kEvolutionRetryPauseMs = 2000;
constexpr int kEvolutionClosePauseMs = 2000;
constexpr int kEvolutionPollMs = 4000;

const QString kQrPath = QStringLiteral("/api/v1/whatsapp/evolution/qr");
const QString kStatusPath = QStringLiteral("/api/v1/whatsapp/evolution/status");
const QString kDisconnectPath = QStringLiteral("/api/v1/whatsapp/evolution/disconnect");

// A failure's lower-cased text and, for an answer of the cloud, its HTTP status. The status
// decides the numeric cases: a year or an amount in a message must not read as "202" or "503".
struct EvolutionFailure
{
    // Empty when the thrown object is of none of the known exception types, which leads
    // friendlyError() to its general message.
    QString text;
    // Without a value it compares unequal to any number, so failures that did not come from the
    // cloud are judged by their text alone.
    std::optional<int> status;
};

// Sorts a caught exception by rethrowing it. The pointer must not be null, since rethrowing a null
// one is undefined; the callers pass what a catch block has just captured. Handlers are tried in
// order, so the specific types have to stand before std::exception.
EvolutionFailure evolutionFailureOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return { e.toString().toLower(), e.status() };
    } catch (const AppError &e) {
        return { (QStringLiteral("Exception: ") + e.message()).toLower(), std::nullopt };
    } catch (const std::exception &e) {
        return { QString::fromUtf8(e.what()).toLower(), std::nullopt };
    } catch (...) {
        return { QString(), std::nullopt };
    }
}

// Whether the cloud is still preparing the QR code (worth another attempt).
bool evolutionStillPreparing(const EvolutionFailure &failure)
{
    return failure.status == 202 || failure.text.contains(u"pending")
            || failure.text.contains(u"hazırlanıyor") || failure.text.contains(u"bekleyin");
}

// Reads a field as text whatever its JSON type: a missing or null field gives no value, a string
// gives itself and a number 905 gives "905". The presence test has to come first, because
// operator[] on a const object must not be used with a key that is absent.
std::optional<QString> evolutionText(const Json &body, const char *key)
{
    if (!body.contains(key) || body[key].is_null())
        return std::nullopt;
    if (body[key].is_string())
        return body[key].get<QString>();
    return QString::fromStdString(body[key].dump());
}

// Guarantees an object to the callers, which look fields up by key. A body that is an array, a
// plain text or a number throws here and takes the same path as a failed request.
Json evolutionObject(const ApiResponse &response)
{
    Json body = response.json();
    if (!body.is_object())
        throw AppError(QStringLiteral("Sunucu yanıtı bir nesne değil"));
    return body;
}

QPushButton *evolutionTextButton(const QString &text, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setProperty("kind", "text");
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; font-weight: 600; }").arg(color.name()));
    return button;
}

// Returns the label it was given, so that a call can be nested inside addWidget().
QLabel *evolutionCentred(QLabel *label)
{
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// One instruction: its number in a small filled green circle, then the text.
QWidget *evolutionStep(int number, const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *badge = KitText::label(QString::number(number),
                                 KitText::font(AppTextStyle::labelMedium, QFont::Bold),
                                 AppColors::onPrimary,
                                 row);
    // The radius of 11 in the style below is half of this side, which makes the badge a circle;
    // the two must change together.
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    badge->setAutoFillBackground(false);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 11px; }")
                                 .arg(AppColors::primary.name()));
    // Kept at the top so that the number stays beside the first line when the text wraps.
    layout->addWidget(badge, 0, Qt::AlignTop);
    auto *label = KitText::label(text, AppTextStyle::bodyMedium, row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

// Draws the icon at 11/20 of the disc in whole pixels: 40 gives 22, 56 gives 30 and 64 gives 35.
// The radius is half the size, so the label appears round. The background colour is written with
// its alpha, as the plain #rrggbb form would lose the 12 % opacity.
QWidget *evolutionIconDisc(const QString &icon, const QColor &color, int size, QWidget *parent)
{
    auto *disc = new QLabel(parent);
    disc->setFixedSize(size, size);
    disc->setAlignment(Qt::AlignCenter);
    disc->setPixmap(KitIcon::pixmap(icon, color, size * 11 / 20, 2.0));
    disc->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                                .arg(AppColors::withOpacity(color, 0.12).name(QColor::HexArgb))
                                .arg(size / 2));
    return disc;
}

} // namespace

EvolutionQRDialog::EvolutionQRDialog(Container &container, TimerSource &timers, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_timers(timers)
{
    setObjectName(QStringLiteral("evolutionQrDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 14, 20);
    column->setSpacing(14);

    auto *header = new QHBoxLayout();
    header->setSpacing(12);
    header->addWidget(evolutionIconDisc(QStringLiteral("chat"), AppColors::primary, 40, this));
    auto *titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(KitText::label(QStringLiteral("WhatsApp Bağla"),
                                     KitText::font(AppTextStyle::titleMedium, QFont::Bold),
                                     AppColors::ink,
                                     this));
    titles->addWidget(KitText::label(QStringLiteral("QR kodu WhatsApp ile tara"),
                                     KitText::font(AppTextStyle::bodySmall),
                                     AppColors::muted,
                                     this));
    header->addLayout(titles, 1);
    m_close = KitIcon::closeButton(
            this, AppColors::muted, QStringLiteral("evolutionClose"), QStringLiteral("Kapat"));
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    // The order must follow the values of QRState, because the state's number is used as the index
    // into this list. The builders also set the button and label members, so they have to run
    // before the connections and the refresh() below.
    m_views = { buildLoadingView(), buildWaitingView(), buildConnectedView(), buildErrorView() };
    for (QWidget *view : std::as_const(m_views))
        column->addWidget(view);
    column->setContentsMargins(22, 18, 22, 20);

    // Closed over the connected view, the account is still linked.
    connect(m_close, &QToolButton::clicked, this, [this] {
        requestClose(m_qrState == QRState::connected ? kLinked : kClosed);
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] { loadQR(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { loadQR(); });
    connect(m_disconnect, &QPushButton::clicked, this, [this] { disconnect(); });
    // Hides the views that do not belong to the initial state; until then nothing has chosen
    // between them.
    refresh();
}

// Covers a dialog destroyed without having been closed: its waiting coroutines are released and
// its poll timer, whose callback uses this object, is dropped.
EvolutionQRDialog::~EvolutionQRDialog()
{
    stop();
}

QWidget *EvolutionQRDialog::buildLoadingView()
{
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 24, 0, 24);
    layout->setSpacing(14);
    layout->addWidget(new CircularProgress(AppColors::primary, 32, view), 0, Qt::AlignHCenter);
    layout->addWidget(evolutionCentred(
            KitText::label(QStringLiteral("QR kodu hazırlanıyor…"), AppTextStyle::bodyMedium, view)));
    return view;
}

QWidget *EvolutionQRDialog::buildWaitingView()
{
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_qrImage = new QLabel(view);
    m_qrImage->setObjectName(QStringLiteral("evolutionQrImage"));
    // The code itself is scaled to fit 204 by 204 pixels, 16 less than the frame, which leaves at
    // least 8 pixels free on each side.
    m_qrImage->setFixedSize(kEvolutionQrFrame, kEvolutionQrFrame);
    m_qrImage->setAlignment(Qt::AlignCenter);
    m_qrImage->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid %1; "
                                            "border-radius: 12px; }")
                                     .arg(AppColors::border.name()));
    layout->addWidget(m_qrImage, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(evolutionStep(1, QStringLiteral("WhatsApp'ı aç → ⋮ → Bağlı Cihazlar"), view));
    layout->addWidget(evolutionStep(2, QStringLiteral("\"Cihaz Ekle\" ye dokun"), view));
    layout->addWidget(evolutionStep(3, QStringLiteral("Yukarıdaki QR kodu tara"), view));
    auto *waiting = new QHBoxLayout();
    waiting->setSpacing(8);
    waiting->addStretch(1);
    waiting->addWidget(new CircularProgress(AppColors::primary, 14, view));
    waiting->addWidget(KitText::label(QStringLiteral("Bağlantı bekleniyor…"),
                                      KitText::font(AppTextStyle::bodySmall),
                                      AppColors::muted,
                                      view));
    waiting->addStretch(1);
    layout->addSpacing(4);
    layout->addLayout(waiting);
    m_refresh = evolutionTextButton(QStringLiteral("QR'ı Yenile"), AppColors::primary, view);
    m_refresh->setIcon(KitIcon::icon(QStringLiteral("refresh"), AppColors::primary, 18));
    layout->addWidget(m_refresh, 0, Qt::AlignHCenter);
    return view;
}

QWidget *EvolutionQRDialog::buildConnectedView()
{
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 12, 0, 4);
    layout->setSpacing(10);
    layout->addWidget(evolutionIconDisc(QStringLiteral("check_circle"), AppColors::primary, 64, view),
                      0,
                      Qt::AlignHCenter);
    layout->addWidget(evolutionCentred(KitText::label(QStringLiteral("WhatsApp Bağlandı!"),
                                                      KitText::font(AppTextStyle::titleMedium,
                                                                    QFont::Bold),
                                                      AppColors::primary,
                                                      view)));
    // Starts empty; refresh() fills it with the account's name or phone and hides it when neither
    // is known.
    m_accountLine = evolutionCentred(KitText::label(
            QString(), KitText::font(AppTextStyle::bodyLarge, QFont::DemiBold), AppColors::ink, view));
    m_accountLine->setObjectName(QStringLiteral("evolutionAccount"));
    layout->addWidget(m_accountLine);
    layout->addWidget(evolutionCentred(
            KitText::label(QStringLiteral("Müşteri bildirimleri artık WhatsApp üzerinden gidecek."),
                           KitText::font(AppTextStyle::bodyMedium),
                           AppColors::muted,
                           view)));
    m_disconnect = evolutionTextButton(QStringLiteral("Bağlantıyı Kes"), AppColors::error, view);
    m_disconnect->setIcon(KitIcon::icon(QStringLiteral("link"), AppColors::error, 18));
    layout->addWidget(m_disconnect, 0, Qt::AlignHCenter);
    return view;
}

QWidget *EvolutionQRDialog::buildErrorView()
{
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 12, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(evolutionIconDisc(QStringLiteral("error"), AppColors::error, 56, view),
                      0,
                      Qt::AlignHCenter);
    m_errorText = evolutionCentred(KitText::label(QString(), AppTextStyle::bodyMedium, view));
    m_errorText->setObjectName(QStringLiteral("evolutionError"));
    layout->addWidget(m_errorText);
    m_retry = new QPushButton(QStringLiteral("Tekrar Dene"), view);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setIcon(KitIcon::icon(QStringLiteral("refresh"), AppColors::onPrimary, 18));
    layout->addWidget(m_retry, 0, Qt::AlignHCenter);
    return view;
}

// Completes when the overlay closes: true for a linked account, false for a dialog closed without
// a link or after cutting it, and no value for any other result of the overlay.
QCoro::Task<std::optional<bool>>
EvolutionQRDialog::show(QWidget *host, Container &container, TimerSource &timers)
{
    auto *content = new EvolutionQRDialog(container, timers);
    OverlayDialogOptions options;
    options.cornerRadius = 20;
    options.maxCardSize = OverlayDialog::fittedCardSize(content, kEvolutionCardWidth);
    auto *overlay = new OverlayDialog(host, content, options);
    // The content does not close the overlay itself: requestClose() emits the result and the
    // overlay finishes with it. The second connection runs the other way and stops the content
    // however the overlay was finished, even when the content did not ask for it.
    connect(content, &EvolutionQRDialog::closeRequested, overlay, [overlay](int result) {
        overlay->done(result);
    });
    connect(overlay, &HostOverlay::finished, content, [content] { content->stop(); });
    // The overlay is opened before loading begins, but its result is awaited only afterwards.
    // Awaiting it here at once would hold loadQR() back until the dialog had closed.
    QCoro::Task<int> opening = openOverlay(overlay);
    content->loadQR();
    const int result = co_await std::move(opening);
    if (result == kLinked)
        co_return true;
    if (result == kClosed)
        co_return false;
    co_return std::nullopt;
}

// Chooses the message by the first test that matches, so the order matters: a 503 whose text
// contains "timeout" is reported as a server that did not answer, not as a failed connection to
// WhatsApp. What matches nothing, such as an image that cannot be decoded, gets the general
// message.
QString EvolutionQRDialog::friendlyError(std::exception_ptr failure)
{
    const EvolutionFailure f = evolutionFailureOf(failure);
    if (f.text.contains(u"timeout") || f.text.contains(u"zaman aşımı"))
        return QStringLiteral("Sunucu yanıt vermedi. İnternet bağlantınızı kontrol edin.");
    if (f.status == 202 || f.text.contains(u"hazırlanıyor"))
        return QStringLiteral("QR kodu hazırlanıyor, lütfen birkaç saniye bekleyin…");
    if (f.status == 503 || f.text.contains(u"bağlantı hatası"))
        return QStringLiteral("WhatsApp sunucusuna bağlanılamadı. Sunucu durumunu kontrol edin.");
    if (f.status == 401 || f.text.contains(u"unauthorized"))
        return QStringLiteral("Oturum süresi doldu. Lütfen tekrar giriş yapın.");
    return QStringLiteral("QR kodu yüklenemedi. Lütfen tekrar deneyin.");
}

// Waits for the timer or for stop(), whichever completes first. The copies in m_pauses and in the
// timer's callback must share one state for this to work. Entries stay in the list after their
// timer has fired, so stop() may complete one a second time. Nothing of the dialog is used after
// the wait, as it may be gone by then.
QCoro::Task<> EvolutionQRDialog::pause(int ms)
{
    Completer<> done;
    m_pauses.push_back(done);
    const auto handle = m_timers.startSingleShot(ms, [done]() mutable { done.complete(); });
    co_await done.future();
}

// Fetches the code, with further attempts while the cloud is still preparing it, and ends in the
// waiting, connected or error view unless the dialog closes first. It also serves the refresh and
// retry buttons, so it begins by resetting the state and the old error text.
QCoro::Task<> EvolutionQRDialog::loadQR()
{
    AliveGuard alive(this);
    setQrState(QRState::loading);
    m_qrErrorText.clear();
    const std::shared_ptr<ApiClient> api = m_container.read(apiClientProvider);
    for (int attempt = 1; attempt <= kEvolutionAttempts; ++attempt) {
        // Holds the failure until the catch block has been left, because C++ does not allow
        // co_await inside a handler and the pause before the next attempt needs one.
        std::exception_ptr failure;
        try {
            QCoro::Task<ApiResponse> request = api->get(kQrPath);
            const ApiResponse response = co_await std::move(request);
            // The guard has to be tested first: isOpen() is a call on the dialog, which may have
            // been destroyed during the request.
            if (!alive || !isOpen())
                co_return;
            const Json body = evolutionObject(response);
            // Only a JSON true counts. A missing field becomes null and, like the text "true",
            // compares unequal, so loading goes on with the QR code.
            if (body.value("already_connected", Json()) == true) {
                // Opened over a linked account, most likely to cut the link: it stays open.
                QCoro::Task<> connecting = becomeConnected(
                        evolutionText(body, "phone"), evolutionText(body, "name"), false);
                co_await std::move(connecting);
                co_return;
            }
            const QString qrcode = evolutionText(body, "qrcode").value_or(QString());
            if (!qrcode.isEmpty()) {
                // Drops a data URI's prefix: "data:image/png;base64,AAAA" leaves "AAAA". Without a
                // comma lastIndexOf() gives -1, the start becomes 0 and the whole text is kept.
                const QByteArray encoded = qrcode.mid(qrcode.lastIndexOf(QLatin1Char(',')) + 1).toLatin1();
                const auto decoded = QByteArray::fromBase64Encoding(
                        encoded, QByteArray::AbortOnBase64DecodingErrors);
                QImage image;
                // Both the Base64 text and the image format are checked before anything on screen
                // changes. The error thrown here does not read as "still preparing", so it ends
                // the loading at once instead of using up the attempts.
                if (!decoded || !image.loadFromData(*decoded))
                    throw AppError(QStringLiteral("QR görüntüsü çözülemedi"));
                m_qrImageBytes = *decoded;
                m_qrImage->setPixmap(QPixmap::fromImage(image.scaled(kEvolutionQrFrame - 16,
                                                                     kEvolutionQrFrame - 16,
                                                                     Qt::KeepAspectRatio,
                                                                     Qt::SmoothTransformation)));
                setQrState(QRState::waitingForScan);
                startStatusPolling();
                co_return;
            }
            // An answer without a code is no failure on the first three attempts and simply leads
            // to the pause. On the fourth it is thrown, so the last attempt always leaves the loop
            // by a return and no pause follows it.
            if (attempt == kEvolutionAttempts)
                throw AppError(QStringLiteral("Sunucudan QR verisi gelmedi"));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive || !isOpen())
            co_return;
        if (failure) {
            if (attempt == kEvolutionAttempts || !evolutionStillPreparing(evolutionFailureOf(failure))) {
                m_qrErrorText = friendlyError(failure);
                setQrState(QRState::error);
                co_return;
            }
        }
        co_await pause(kEvolutionRetryPauseMs);
        if (!alive || !isOpen())
            co_return;
    }
}

// Asks once whether the phone has scanned the code. Failures are swallowed, so one lost request
// neither changes the view nor ends the polling.
QCoro::Task<> EvolutionQRDialog::checkStatus()
{
    AliveGuard alive(this);
    if (!isOpen())
        co_return;
    try {
        const std::shared_ptr<ApiClient> api = m_container.read(apiClientProvider);
        QCoro::Task<ApiResponse> request = api->get(kStatusPath);
        const ApiResponse response = co_await std::move(request);
        if (!alive || !isOpen())
            co_return;
        const Json body = evolutionObject(response);
        if (evolutionText(body, "status") == QStringLiteral("open")) {
            // Ends the polling before the connected view appears. Requests of earlier ticks may
            // still be under way; their answers are stopped by the state check in
            // becomeConnected().
            m_pollTimer.reset();
            QCoro::Task<> connecting = becomeConnected(
                    evolutionText(body, "phone"), evolutionText(body, "name"), true);
            co_await std::move(connecting);
        }
    } catch (...) {
        // The next tick asks again; the QR code stays on screen.
    }
}

// Reached from two sides. loadQR() passes false for an account that was already linked, and the
// dialog stays open; the polling passes true, and the dialog shows the account for 2 seconds and
// then closes as linked.
QCoro::Task<> EvolutionQRDialog::becomeConnected(std::optional<QString> phone,
                                                 std::optional<QString> name,
                                                 bool closeWhenShown)
{
    AliveGuard alive(this);
    if (m_qrState == QRState::connected)
        co_return; // the other path saw the link first and closes the dialog
    // Stored before the state changes, because setQrState() calls refresh(), which writes the
    // account line from these two values.
    m_connectedPhone = std::move(phone);
    m_connectedName = std::move(name);
    setQrState(QRState::connected);
    // Done before the pause and for both callers, so the settings are invalidated even if the
    // owner closes the dialog early.
    m_container.invalidate(settingsNotifierProvider);
    if (!closeWhenShown)
        co_return;
    co_await pause(kEvolutionClosePauseMs);
    // An owner who began cutting the link meanwhile keeps the dialog for the confirmation.
    if (alive && !m_cuttingRequested)
        requestClose(kLinked);
}

// Cuts the link after a confirmation. Success closes the dialog with kClosed, which show() reports
// as false; a failure leaves the connected view in place with its button back and shows a
// notification.
QCoro::Task<> EvolutionQRDialog::disconnect()
{
    AliveGuard alive(this);
    // Set before the question opens, because the 2 second pause of becomeConnected() may run out
    // while it is on screen. It is not cleared when the owner declines, so the dialog then no
    // longer closes by itself.
    m_cuttingRequested = true;
    HostOverlay *overlay = HostOverlay::containing(this);
    // The question is placed on the same host as this dialog's overlay, not inside the card;
    // outside an overlay the window takes that role.
    QWidget *host = overlay && overlay->parentWidget() ? overlay->parentWidget() : window();
    auto *confirm = new ConfirmDialog(
            host,
            { .title = QStringLiteral("WhatsApp Bağlantısını Kes"),
              .message = QStringLiteral("Bağlantı kesilecek ve WhatsApp bildirimleri devre dışı "
                                        "kalacak. Devam etmek istiyor musunuz?"),
              .confirmLabel = QStringLiteral("Bağlantıyı Kes"),
              .cancelLabel = QStringLiteral("İptal"),
              .icon = QStringLiteral("link"),
              .accent = AppColors::error });
    QCoro::Task<int> asking = openOverlay(confirm);
    const int answer = co_await std::move(asking);
    // The dialog can be closed or destroyed while the question is open, so an accepted answer
    // alone is not enough to send the request.
    if (answer != HostOverlay::Accepted || !alive || !isOpen())
        co_return;
    // Hides the disconnect button through refresh(), which prevents a second request while this
    // one runs.
    m_isDisconnecting = true;
    refresh();
    try {
        const std::shared_ptr<ApiClient> api = m_container.read(apiClientProvider);
        QCoro::Task<ApiResponse> request = api->post(kDisconnectPath, Json::object());
        co_await std::move(request);
        // Whether the dialog is still open is not asked here: the link is cut either way and the
        // settings must be invalidated. On a dialog that is already closing, requestClose() then
        // does nothing.
        if (!alive)
            co_return;
        m_container.invalidate(settingsNotifierProvider);
        requestClose(kClosed);
    } catch (...) {
        if (!alive || !isOpen())
            co_return;
        m_isDisconnecting = false;
        refresh();
        AppNotificationHost::show({ .text = QStringLiteral("Hata: ")
                                            + friendlyError(std::current_exception()),
                                    .backgroundColor = AppColors::error });
    }
}

void EvolutionQRDialog::startStatusPolling()
{
    m_pollTimer.reset();
    scheduleNextPoll();
}

// Builds a repeating tick from single-shot timers, each of which arms the next. The new timer is
// set before the request goes out, so that m_pollTimer already holds the pending tick when an
// answer of "open" resets it.
void EvolutionQRDialog::scheduleNextPoll()
{
    // Ticks do not wait for each other: a slow answer does not hold back the next request.
    m_pollTimer = m_timers.startSingleShot(kEvolutionPollMs, [this] {
        scheduleNextPoll();
        checkStatus();
    });
}

// May run several times for one closing: from requestClose(), from the overlay's finished signal
// and from the destructor. A later call finds no timer and no pauses left.
void EvolutionQRDialog::stop()
{
    // Must come before the pauses are completed: a coroutine resumed by them reads this flag to
    // learn that it has to end.
    m_closing = true;
    m_pollTimer.reset();
    // A pause still running ends now, so its task sees the dialog closed and finishes instead
    // of waiting for a timer that may never fire.
    const std::vector<Completer<>> pauses = std::move(m_pauses);
    // The loop below walks the local list, so a resumed coroutine can touch m_pauses without
    // disturbing it. A moved-from vector has no specified content, hence the explicit clear.
    m_pauses.clear();
    for (Completer<> pause : pauses)
        pause.complete();
}

// Lets only the first result through. If the owner closes the dialog during the pause after
// linking, stop() wakes becomeConnected(), whose own call returns here because m_closing is
// already set, and the signal is emitted once.
void EvolutionQRDialog::requestClose(int result)
{
    if (m_closing)
        return;
    stop();
    Q_EMIT closeRequested(result);
}

void EvolutionQRDialog::setQrState(QRState state)
{
    const bool changed = state != m_qrState;
    m_qrState = state;
    // Runs even when the state stays the same, since the texts shown in that state may have
    // changed; only the fade is reserved for a real change.
    refresh();
    if (!changed)
        return;
    // The views cross-fade: the new one comes in over 300 ms.
    QWidget *view = m_views.at(int(m_qrState));
    // The view owns its effect and deletes the previous one when a new one is set. The effect is
    // also the context of the connection below, so values of an older animation no longer reach a
    // deleted object.
    auto *effect = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(effect);
    auto *fade = new QVariantAnimation(view);
    fade->setDuration(KitMotion::duration(300));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant &value) {
        effect->setOpacity(value.toDouble());
    });
    // Removing the effect deletes it and lets the view paint directly again once it is fully
    // opaque.
    connect(fade, &QVariantAnimation::finished, view, [view] { view->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Writes the whole state into the widgets and can be called at any time after the views are built.
// The account line prefers the name: an empty or missing name falls back to the phone, and without
// both the line is hidden.
void EvolutionQRDialog::refresh()
{
    for (int i = 0; i < m_views.size(); ++i)
        m_views[i]->setVisible(i == int(m_qrState));
    const QString account = m_connectedName && !m_connectedName->isEmpty()
            ? *m_connectedName
            : m_connectedPhone.value_or(QString());
    m_accountLine->setText(account);
    m_accountLine->setVisible(!account.isEmpty());
    m_disconnect->setVisible(!m_isDisconnecting);
    m_errorText->setText(m_qrErrorText.isEmpty() ? QStringLiteral("Bir hata oluştu.")
                                                 : m_qrErrorText);
    // The views differ in height, so the card is measured again, after the visibility and texts
    // have been set. During construction the dialog lies in no overlay yet, the cast gives null
    // and the step is skipped.
    if (auto *overlay = qobject_cast<OverlayDialog *>(HostOverlay::containing(this)))
        overlay->setMaxCardSize(OverlayDialog::fittedCardSize(this, kEvolutionCardWidth));
}

} // namespace korvane
