/*
 * Answers a company's pairing, status and disconnect calls from link records held in memory, and
 * lets tests steer those records. The three calls find the caller's record through linkOf, which
 * also notes that company as the last one seen. While a link is not connected, a pairing request
 * stores a fresh text in the record and returns it drawn as an image; status polls can then count
 * down to a connected link, and a disconnect takes the record back to unlinked. Control changes
 * that name no company go to the template for new records as well as to the existing ones.
 */
#include "whatsapp_pairing_api.h"

#include "platform/crypto/digest.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <zint.h>

#include <memory>

namespace korvane::cloud_double {
namespace {

struct WhatsappPairingZintDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

// Accepts the JSON boolean true or the string "true"; a missing key or another string gives false.
// The contains test comes first because a const object cannot gain a missing key by being indexed.
bool whatsappPairingFlag(const Json &args, const char *key)
{
    return args.contains(key) && (args[key] == true || args[key] == "true");
}

// The status member is present only for a connected account. qr passes false to reuse the phone
// and name without it.
Json whatsappPairingAccount(bool connected, const QString &phone, const QString &name)
{
    Json body = connected ? Json { { "status", "open" } } : Json::object();
    body["phone"] = phone;
    body["name"] = name;
    return body;
}

} // namespace

QByteArray WhatsappPairingApi::qrPng(const QByteArray &text, int moduleSize)
{
    // Owned from here on, so the early return below frees the symbol too.
    std::unique_ptr<zint_symbol, WhatsappPairingZintDeleter> symbol(ZBarcode_Create());
    symbol->symbology = BARCODE_QRCODE;
    symbol->input_mode = DATA_MODE;
    symbol->option_1 = 2; // error correction M
    // At scale 1 libzint draws a module as two pixels; half a scale step gives one.
    symbol->scale = 0.5f;
    // Zint's warnings rank below ZINT_ERROR and let the drawing go on; an error in either step
    // returns an empty array.
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(text.constData()),
                        int(text.size()))
                >= ZINT_ERROR
        || ZBarcode_Buffer(symbol.get(), 0) >= ZINT_ERROR)
        return {};
    // At this scale a bitmap pixel is one module, so the bitmap's width is the module count. With
    // 25 modules and a moduleSize of 6 the image is (25 + 2 * 4) * 6 = 198 pixels wide.
    const int modules = symbol->bitmap_width;
    const int quiet = 4;
    QImage image((modules + 2 * quiet) * moduleSize, (symbol->bitmap_height + 2 * quiet) * moduleSize,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const unsigned char *pixel = symbol->bitmap;
    for (int y = 0; y < symbol->bitmap_height; ++y) {
        // The bitmap holds three bytes per pixel, row after row without padding, so the pointer
        // runs on across rows. One channel is enough to tell black from white.
        for (int x = 0; x < symbol->bitmap_width; ++x, pixel += 3) {
            if (pixel[0] < 128)
                painter.fillRect((quiet + x) * moduleSize, (quiet + y) * moduleSize, moduleSize,
                                 moduleSize, Qt::black);
        }
    }
    // The painter must be done with the image before it is encoded.
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A new record is a copy of m_everyCompany, so later changes to the template alone do not reach
// it. The reference points into m_links and should not be held across another lookup, which may
// insert.
WhatsappPairingApi::Link &WhatsappPairingApi::linkOf(const QString &companyId)
{
    m_lastCompany = companyId;
    auto found = m_links.find(companyId);
    if (found == m_links.end())
        found = m_links.insert(companyId, m_everyCompany);
    return *found;
}

HttpResponse WhatsappPairingApi::qr(const RequestContext &context)
{
    Link &link = linkOf(context.caller().companyId);
    if (link.connected) {
        Json body { { "already_connected", true } };
        body.update(whatsappPairingAccount(false, link.phone, link.name));
        return HttpResponse::json(200, body);
    }
    // A pairing text in the gateway's shape: a reference, then the keys the phone checks.
    const QByteArray seed = context.caller().companyId.toUtf8() + '/' + QByteArray::number(++m_issued)
            + '/' + QByteArray::number(QRandomGenerator::global()->generate64());
    const QByteArray digest = crypto::sha256(seed);
    link.pairingText = QStringLiteral("2@") + QString::fromLatin1(digest.left(18).toBase64())
            + QLatin1Char(',') + QString::fromLatin1(digest.mid(18).toBase64())
            + QLatin1Char(',') + QString::number(m_issued);
    m_lastPairingText = link.pairingText;
    const QByteArray png = qrPng(link.pairingText.toUtf8());
    return HttpResponse::json(
            200,
            Json { { "qrcode", "data:image/png;base64," + png.toBase64().toStdString() } });
}

HttpResponse WhatsappPairingApi::status(const RequestContext &context)
{
    Link &link = linkOf(context.caller().companyId);
    ++link.statusPolls;
    // The poll that brings the count to zero already answers "open": with a count of 3, two polls
    // report the unlinked state and the third opens the link. The countdown does not depend on a
    // QR code having been requested.
    if (link.pollsBeforeOpen && --*link.pollsBeforeOpen <= 0) {
        link.pollsBeforeOpen.reset();
        link.connected = true;
    }
    if (link.connected)
        return HttpResponse::json(200, whatsappPairingAccount(true, link.phone, link.name));
    return HttpResponse::json(
            200, Json { { "status", link.pairingText.isEmpty() ? "close" : "connecting" } });
}

HttpResponse WhatsappPairingApi::disconnect(const RequestContext &context)
{
    // Phone, name and the poll count survive. Dropping the countdown keeps later polls from
    // reopening the link, and clearing the text brings the status back to "close".
    Link &link = linkOf(context.caller().companyId);
    link.connected = false;
    link.pollsBeforeOpen.reset();
    link.pairingText.clear();
    return HttpResponse::json(200, Json { { "success", true } });
}

Json WhatsappPairingApi::describe(const Link &link)
{
    return Json { { "connected", link.connected },
                  { "phone", link.phone },
                  { "name", link.name },
                  { "status_polls", link.statusPolls } };
}

std::optional<HttpResponse> WhatsappPairingApi::handleControl(const QString &name,
                                                              const Json &args)
{
    if (name != QLatin1String("whatsapp/pairing"))
        return std::nullopt;
    const std::optional<QString> companyId = optionalText(args, "company_id");
    // Only the keys present in args change a record. "connect" cancels a running countdown before
    // "open_after_polls" is read, so one call can unlink a company and start a new countdown.
    const auto change = [&](Link &link) {
        if (const auto phone = optionalText(args, "phone"))
            link.phone = *phone;
        if (const auto shown = optionalText(args, "name"))
            link.name = *shown;
        if (args.contains("connect")) {
            link.connected = whatsappPairingFlag(args, "connect");
            link.pollsBeforeOpen.reset();
        }
        if (args.contains("open_after_polls")) {
            const Json &polls = args["open_after_polls"];
            // Takes an integer or a string holding one. Other types become an empty string, which
            // converts to 0 and is refused below.
            const int count = polls.is_number_integer() ? polls.get<int>()
                                                        : QString::fromStdString(polls.is_string()
                                                                  ? polls.get<std::string>()
                                                                  : std::string())
                                                                  .toInt();
            if (count < 1)
                throw ApiError(400, "VALIDATION_ERROR", "'open_after_polls' must be at least 1");
            link.pollsBeforeOpen = count;
        }
    };
    Json answer;
    if (companyId) {
        // Naming a company creates its record when needed and makes it the last one seen.
        Link &link = linkOf(*companyId);
        change(link);
        answer = describe(link);
    } else {
        change(m_everyCompany);
        for (Link &link : m_links)
            change(link);
        // Describes the company seen last, or the template when no such record exists.
        answer = describe(m_links.value(m_lastCompany, m_everyCompany));
    }
    answer["pairing_text"] = m_lastPairingText.isEmpty() ? Json(nullptr) : Json(m_lastPairingText);
    answer["ok"] = true;
    return HttpResponse::json(200, answer);
}

void WhatsappPairingApi::reset()
{
    // m_issued is left running, so texts handed out after a reset still carry new numbers.
    m_links.clear();
    m_everyCompany = Link();
    m_lastPairingText.clear();
    m_lastCompany.clear();
}

} // namespace korvane::cloud_double
