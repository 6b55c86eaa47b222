#include "infrastructure/network/bounded_http_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

#include <QCoro/QCoroNetworkReply>

namespace korvane {
namespace {

struct Transfer
{
    QByteArray body;
    BoundedHttpReply::Cut cut = BoundedHttpReply::Cut::none;
};

QTimer *singleShotTimer(QNetworkReply *reply, std::chrono::milliseconds interval)
{
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setInterval(interval);
    return timer;
}

} // namespace

std::optional<qint64> missingBodyBytes(const QNetworkReply &reply, qint64 received)
{
    if (reply.operation() == QNetworkAccessManager::HeadOperation)
        return std::nullopt;
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return std::nullopt;
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if ((status >= 100 && status < 200) || status == 204 || status == 304)
        return std::nullopt;
    bool ok = false;
    const qint64 announced = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    if (!ok || announced <= received)
        return std::nullopt;
    return announced - received;
}

bool carriesHttpAnswer(QNetworkReply::NetworkError error)
{
    if (error == QNetworkReply::NoError || error == QNetworkReply::ProtocolInvalidOperationError)
        return true; // the latter is Qt's name for a 400 answer
    if (error == QNetworkReply::ContentReSendError)
        return false;
    return (error >= QNetworkReply::ContentAccessDenied
            && error <= QNetworkReply::UnknownContentError)
            || (error >= QNetworkReply::InternalServerError
                && error <= QNetworkReply::UnknownServerError);
}

QCoro::Task<BoundedHttpReply> readBounded(QNetworkReply *reply, HttpAnswerLimits limits)
{
    using Cut = BoundedHttpReply::Cut;
    const auto transfer = std::make_shared<Transfer>();
    const qint64 cap = limits.maxBodyBytes;
    const auto cut = [reply, transfer](Cut why) {
        if (transfer->cut != Cut::none)
            return;
        transfer->cut = why;
        transfer->body.clear();
        reply->abort();
    };

    // Without a limit of its own Qt's network thread reads as fast as the far end sends, far
    // ahead of the count below.
    if (reply->readBufferSize() == 0)
        reply->setReadBufferSize(256 * 1024);
    QTimer *deadline = singleShotTimer(reply, limits.deadline);
    QTimer *answerWait = singleShotTimer(reply, limits.answerTimeout);
    QTimer *idle = singleShotTimer(reply, limits.inactivityTimeout);
    QObject::connect(deadline, &QTimer::timeout, reply, [cut] { cut(Cut::deadline); });
    QObject::connect(answerWait, &QTimer::timeout, reply, [cut] { cut(Cut::answerTimeout); });
    QObject::connect(idle, &QTimer::timeout, reply, [cut] { cut(Cut::stalled); });
    const bool watchSilence = limits.inactivityTimeout.count() > 0;
    const qint64 enough = std::max<qint64>(1, limits.progressBytes);
    // The silence window starts again each time enough has passed since it last did.
    const auto moved = [answerWait, idle, watchSilence, enough, progress = std::make_shared<qint64>(0)](
                               qint64 bytes) {
        if (!watchSilence || answerWait->isActive())
            return;
        *progress += bytes;
        if (*progress >= enough) {
            *progress = 0;
            idle->start();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [=] {
        answerWait->stop();
        moved(enough);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            cut(Cut::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [=] {
        if (transfer->cut != Cut::none)
            return;
        const QByteArray data = reply->readAll();
        moved(data.size());
        transfer->body += data;
        if (transfer->body.size() > cap)
            cut(Cut::tooLarge);
    });
    QObject::connect(reply,
                     &QNetworkReply::uploadProgress,
                     reply,
                     [moved, sentBefore = std::make_shared<qint64>(0)](qint64 sent, qint64) {
                         moved(std::max<qint64>(1, sent - *sentBefore));
                         *sentBefore = sent;
                     });
    if (limits.deadline.count() > 0)
        deadline->start();
    if (limits.answerTimeout.count() > 0)
        answerWait->start();
    else
        moved(enough);

    if (!reply->isFinished())
        co_await reply;

    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> finished(
            reply, [](QNetworkReply *done) { done->deleteLater(); });
    deadline->stop();
    answerWait->stop();
    idle->stop();
    BoundedHttpReply result;
    if (transfer->cut == Cut::none && reply->isOpen()) {
        transfer->body += reply->readAll();
        if (transfer->body.size() > cap)
            transfer->cut = Cut::tooLarge;
    }
    result.cut = transfer->cut;
    if (result.cut != Cut::none)
        co_return result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || !carriesHttpAnswer(reply->error())) {
        result.networkError = reply->errorString();
        co_return result;
    }
    // Qt may finish a reply whose connection closed before the announced body had arrived as if
    // it were whole (how depends on when the close is seen); a short body is a broken transfer.
    if (const std::optional<qint64> missing = missingBodyBytes(*reply, transfer->body.size())) {
        result.networkError = QStringLiteral("The answer ended %1 bytes short of its announced length.")
                                      .arg(*missing);
        co_return result;
    }
    result.status = status.toInt();
    result.contentType = reply->rawHeader("Content-Type");
    result.body = std::move(transfer->body);
    co_return result;
}

QCoro::Task<BoundedHttpReply> sendBounded(std::shared_ptr<QNetworkAccessManager> manager,
                                          BoundedHttpRequest request)
{
    QNetworkReply *reply = nullptr;
    if (request.verb == "GET")
        reply = manager->get(request.request);
    else
        reply = manager->sendCustomRequest(request.request, request.verb, request.payload);

    HttpAnswerLimits limits;
    limits.maxBodyBytes = request.maxBodyBytes;
    limits.deadline = std::chrono::milliseconds(request.timeoutMs);
    QCoro::Task<BoundedHttpReply> reading = readBounded(reply, limits);
    co_return co_await reading;
}

} // namespace korvane
