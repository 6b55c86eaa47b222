/*
 * Talks to the GİB e-Arşiv portal: signs in for a token, creates draft invoices, requests an SMS
 * code, signs drafts with it and fetches an invoice's HTML. Every call goes through post(), which
 * sends a command with a JSON argument as a form, limits the answer's size and time, and returns
 * the HTTP status with the parsed body. The caller passes the token from login() to the other
 * calls; login() also keeps it for reuse. Status 200 alone does not mean success, so each call
 * also looks for an "error" field, and drafting and signing judge the wording of "data".
 */
#include "infrastructure/earchive/gib_earsiv_client.h"

#include "infrastructure/network/bounded_http_request.h"
#include "platform/clock/clock.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <QUuid>

#include <cmath>

namespace korvane {
namespace {

// A larger answer is cut off by readBounded and becomes a GibTransportError in post().
constexpr qint64 kGibMaxAnswerBytes = 16 * 1024 * 1024;
const char kGibDispatchPath[] = "/earsiv-services/dispatch";

// Gives a string without its JSON quotes and any other value as JSON text, so an error or message
// of unexpected shape, such as an array, can still be shown to the user.
QString gibTextForm(const Json &value)
{
    if (value.is_string())
        return value.get<QString>();
    return QString::fromStdString(json::dump(value));
}

// The text of "data", or empty when the answer has none.
QString gibDataText(const Json &answer)
{
    const auto it = answer.find("data");
    if (it == answer.end() || it->is_null())
        return {};
    return gibTextForm(*it);
}

// Matches substrings with regard to case, so callers lower the text first and list lower-case
// words.
bool gibContainsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QString::fromUtf8(word)))
            return true;
    }
    return false;
}

// Words that turn a success word inside them around ("oluşturulamadı" holds "oluşturul",
// "unsuccessful" holds "success").
bool gibReportsFailure(const QString &lowerText)
{
    return gibContainsAny(lowerText,
                          { "oluşturulamadı",
                            "olusturulamadi",
                            "imzalanamadı",
                            "imzalanamadi",
                            "tamamlanamadı",
                            "tamamlanamadi",
                            "başarısız",
                            "basarisiz",
                            "unsuccessful",
                            "not success" });
}

// Any value other than null counts as an error, even empty text or false.
std::optional<Json> gibErrorOf(const Json &answer)
{
    const auto it = answer.find("error");
    if (it == answer.end() || it->is_null())
        return std::nullopt;
    return *it;
}

// An absent value becomes empty text, so the invoice carries a string under its key and not null.
QString gibTrimmedOrEmpty(const std::optional<QString> &text)
{
    return text ? *text : QString();
}

} // namespace

// The base class is built first, while message still holds its text; only then is it moved into
// m_portalMessage. The full message has the prefix, m_portalMessage the bare text.
GibAuthException::GibAuthException(QString message)
    : AppError(QString(QStringLiteral("GİB Giriş Hatası: ") + message))
    , m_portalMessage(std::move(message))
{ }

// Used by the calls that follow login() when the portal refuses or answers with another status.
// Transport failures pass through those calls as GibTransportError, since only login() converts
// them.
GibInvoiceException::GibInvoiceException(QString message)
    : AppError(QString(QStringLiteral("GİB Fatura Hatası: ") + message))
    , m_portalMessage(std::move(message))
{ }

GibEArsivClient::GibEArsivClient(std::shared_ptr<QNetworkAccessManager> network,
                                 GibPortalSettings settings,
                                 bool testMode)
    : m_network(std::move(network))
    , m_settings(std::move(settings))
    , m_testMode(testMode)
{ }

// Trailing slashes are cut because the dispatch path starts with one and the Referer header adds
// its own; an address ending in "//" would otherwise give a doubled slash in both.
QString GibEArsivClient::baseUrl() const
{
    QString base = m_testMode ? m_settings.testBaseUrl : m_settings.productionBaseUrl;
    while (base.endsWith('/'))
        base.chop(1);
    return base;
}

// Writes an amount with a point and exactly two decimals: 12.5 becomes 1250 cents and then
// "12.50". The stored value decides, not the written one: 1.005 is held slightly below itself and
// gives "1.00". The value must be finite and its cents must fit in a long long.
QString GibEArsivClient::amountText(double value)
{
    // 100 × a double is exact in a long double (53 + 7 bits fit in 64), so a tie of the stored
    // value is seen as a tie and goes away from zero.
    const long double cents = std::round(static_cast<long double>(value) * 100.0L);
    const long long whole = static_cast<long long>(cents);
    const long long absolute = whole < 0 ? -whole : whole;
    // The sign is written separately because integer division loses it: -5 cents has a whole part
    // of 0 and would read "0.05" where "-0.05" is meant. The remainder is padded to two digits, so
    // 1205 cents ends in ".05".
    return QStringLiteral("%1%2.%3")
            .arg(whole < 0 ? QStringLiteral("-") : QString())
            .arg(absolute / 100)
            .arg(absolute % 100, 2, 10, QLatin1Char('0'));
}

// Maps the shop's unit names to the codes sent to the portal, ignoring case: "paket" gives PK.
// Whatever is not listed, empty text included, becomes C62. QString::toUpper does not follow the
// system locale, so "litre" turns into "LITRE" on a Turkish system too.
QString GibEArsivClient::unitCode(const QString &unit)
{
    const QString upper = unit.toUpper();
    if (upper == "KG" || upper == "KGM" || upper == "KILOGRAM")
        return QStringLiteral("KGM");
    if (upper == "GR" || upper == "GRM" || upper == "GRAM")
        return QStringLiteral("GRM");
    if (upper == "LT" || upper == "LTR" || upper == "LITRE")
        return QStringLiteral("LTR");
    if (upper == "PK" || upper == "PAKET")
        return QStringLiteral("PK");
    return QStringLiteral("C62");
}

// Chooses between a personal name and a company title. "Ali Can Kaya" with an identifier of 11
// characters gives first name "Ali" and surname "Can Kaya"; an identifier of 10 characters gives
// the title. A recipient who is no consumer and has an identifier of another length gets three
// empty names.
GibEArsivClient::RecipientNames
GibEArsivClient::splitRecipient(const GibInvoiceRecipient &recipient)
{
    const bool consumer = recipient.type == GibRecipientType::consumer
            || recipient.identifier == QStringLiteral("11111111111");
    // Splitting empty text still yields one empty word, so first() below is valid for a recipient
    // without a name.
    const QStringList words = recipient.titleOrName.trimmed().split(QLatin1Char(' '));
    const QString rest = words.size() >= 2 ? words.mid(1).join(QLatin1Char(' ')) : QString();
    RecipientNames names;
    if (consumer) {
        names.firstName = words.first();
        // A consumer known by one word still gets a surname: "Ayşe" is sent as "Ayşe Tüketici".
        names.surname = words.size() >= 2 ? rest : QStringLiteral("Tüketici");
    } else if (recipient.identifier.size() == 11) {
        names.firstName = words.first();
        names.surname = rest;
    }
    // Not an else branch: a consumer whose identifier has 10 characters gets the title as well as
    // the names.
    if (recipient.identifier.size() == 10)
        names.title = recipient.titleOrName;
    return names;
}

// Quantity 3 at 10.00 with a discount of 6.00 and 20 % VAT gives fiyat "30.00", iskontoOrani 20,
// malHizmetTutari "24.00" and kdvTutari "4.80". The products stay unrounded doubles until
// amountText writes them, so no rounding carries over from one field to the next. Amounts are sent
// as text, quantity and rates as numbers.
Json GibEArsivClient::lineObject(const GibInvoiceItem &item)
{
    const double price = item.quantity * item.unitPrice;
    const double net = price - item.discountAmount;
    const int vatRate = int(std::trunc(item.vatRate));
    Json line = Json::object();
    line["malHizmet"] = item.name;
    line["miktar"] = double(item.quantity);
    line["birim"] = unitCode(item.unit);
    line["birimFiyat"] = amountText(item.unitPrice);
    line["fiyat"] = amountText(price);
    // Rounded to a whole percent: 1.00 off 3.00 gives 33. The test on price also prevents a
    // division by zero for a free item.
    line["iskontoOrani"] = (price > 0 && item.discountAmount > 0)
            ? qint64(std::round(item.discountAmount / price * 100.0))
            : qint64(0);
    line["iskontoTutari"] = amountText(item.discountAmount);
    line["iskontoNedeni"] = item.discountAmount > 0 ? QStringLiteral("İskonto") : QString();
    line["malHizmetTutari"] = amountText(net);
    line["kdvOrani"] = qint64(vatRate);
    line["kdvTutari"] = amountText(net * item.vatRate / 100.0);
    line["vergiOrani"] = qint64(0);
    // Only lines with a rate of 0 carry the exemption code and its reason; on other lines both
    // keys are absent.
    if (vatRate == 0) {
        line["vergiMuafiyetKodu"] = "351";
        line["vergiMuafiyetSebebi"] = "KDV Kanunu 17/4-g İstisna";
    }
    return line;
}

// Builds the complete invoice argument without touching the network or the clock. The net, VAT and
// grand totals are taken from the caller as given and not checked against the lines; only the
// gross and discount sums are added up here.
Json GibEArsivClient::invoiceObject(const QList<GibInvoiceItem> &items,
                                    const std::optional<QString> &note,
                                    const QString &invoiceUuid,
                                    const GibInvoiceRecipient &recipient,
                                    double totalVat,
                                    double grandTotal,
                                    double totalWithoutVat,
                                    const QDateTime &now)
{
    const RecipientNames names = splitRecipient(recipient);
    Json lines = Json::array();
    double grossSum = 0;
    double discountSum = 0;
    for (const GibInvoiceItem &item : items) {
        lines.push_back(lineObject(item));
        grossSum += item.quantity * item.unitPrice;
        discountSum += item.discountAmount;
    }
    Json invoice = Json::object();
    invoice["faturaUuid"] = invoiceUuid;
    invoice["belgeNumarasi"] = "";
    // Date and time come from the same moment, so they cannot fall on different sides of midnight.
    invoice["faturaTarihi"] = now.toString(QStringLiteral("dd/MM/yyyy"));
    invoice["saat"] = now.toString(QStringLiteral("HH:mm:ss"));
    invoice["paraBirimi"] = "TRY";
    invoice["dovizKuru"] = "0";
    invoice["faturaTipi"] = "SATIS";
    invoice["hangiTip"] = "5000/30000";
    invoice["vknTckn"] = recipient.identifier;
    invoice["aliciUnvan"] = names.title;
    invoice["aliciAdi"] = names.firstName;
    invoice["aliciSoyadi"] = names.surname;
    invoice["binaAdi"] = "";
    invoice["binaNo"] = "";
    invoice["kapiNo"] = "";
    invoice["kasabaKoyu"] = recipient.district;
    invoice["vergiDairesi"] = recipient.taxOffice;
    invoice["ulke"] = "Türkiye";
    invoice["bulvarCaddeSokak"] = recipient.address;
    invoice["mahalleSemtIlce"] = recipient.district;
    invoice["sehir"] = recipient.city.isEmpty() ? QStringLiteral("Türkiye") : recipient.city;
    invoice["postaKodu"] = "";
    invoice["tel"] = gibTrimmedOrEmpty(recipient.phone);
    invoice["fax"] = "";
    invoice["eposta"] = gibTrimmedOrEmpty(recipient.email);
    invoice["websitesi"] = "";
    invoice["iadeTable"] = Json::array();
    invoice["ozelMatrahTutari"] = "0";
    invoice["ozelMatrahOrani"] = qint64(0);
    invoice["ozelMatrahVergiTutari"] = "0";
    invoice["vergiCesidi"] = "0";
    invoice["malHizmetTable"] = lines;
    invoice["tip"] = "İskonto";
    invoice["matrah"] = amountText(totalWithoutVat);
    // Without items, or with items that add up to nothing, the caller's net total takes the place
    // of the gross sum.
    invoice["malhizmetToplamTutari"] = amountText(grossSum > 0 ? grossSum : totalWithoutVat);
    invoice["toplamIskonto"] = amountText(discountSum);
    invoice["hesaplanankdv"] = amountText(totalVat);
    invoice["vergilerDahilToplamTutar"] = amountText(grandTotal);
    invoice["odenecekTutar"] = amountText(grandTotal);
    // The standard sentence is used only when there is no note at all; a note of blanks is trimmed
    // and sent empty.
    invoice["not"] = note ? note->trimmed() : QStringLiteral("Korvane OS ile düzenlenmiştir.");
    for (const char *key : { "siparisNumarasi",
                             "siparisTarihi",
                             "irsaliyeNumarasi",
                             "irsaliyeTarihi",
                             "fisNo",
                             "fisTarihi" })
        invoice[key] = "";
    invoice["fisSaati"] = " ";
    invoice["fisTipi"] = " ";
    invoice["zRaporNo"] = "";
    invoice["okcSeriNo"] = "";
    return invoice;
}

// Joins the five fields as name=value pairs with "&" in the order listed. Names are fixed ASCII
// and need no encoding. A value is encoded from its UTF-8 bytes: "a+b ş" becomes "a%2Bb%20%C5%9F".
QByteArray GibEArsivClient::formBody(const QString &cmd,
                                     const QString &callId,
                                     const QString &pageName,
                                     const QString &token,
                                     const Json &jp)
{
    // Every value is percent-encoded by hand: a query builder would leave "+" as it is, and the
    // portal reads it as a blank.
    const std::pair<const char *, QString> fields[] = {
        { "cmd", cmd },
        { "callid", callId },
        { "pageName", pageName },
        { "token", token },
        { "jp", QString::fromStdString(json::dump(jp)) },
    };
    QByteArray body;
    for (const auto &[name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += name;
        body += '=';
        body += QUrl::toPercentEncoding(value);
    }
    return body;
}

// The order of the tests decides the result. An error field settles it first; failure words come
// before success words, because "oluşturulamadı" would otherwise pass as "oluşturul". Text that
// matches neither list is a failure, even with metadata beside it.
bool GibEArsivClient::draftSucceeded(const Json &answer)
{
    if (gibErrorOf(answer))
        return false;
    const QString text = gibDataText(answer);
    const QString lower = text.toLower();
    if (gibReportsFailure(lower))
        return false;
    if (gibContainsAny(lower, { "başarıyla", "basariyla", "oluşturul", "olusturul", "success" }))
        return true;
    // The metadata alone speaks for an answer that says nothing else.
    const auto metadata = answer.find("metadata");
    return text.isEmpty() && metadata != answer.end() && !metadata->is_null();
}

// Stricter than the test for drafts: metadata does not count, so an answer without a recognised
// success word is treated as not signed.
bool GibEArsivClient::signingSucceeded(const Json &answer)
{
    if (gibErrorOf(answer))
        return false;
    const QString lower = gibDataText(answer).toLower();
    if (gibReportsFailure(lower))
        return false;
    return gibContainsAny(lower,
                          { "başarıyla",
                            "basariyla",
                            "imzalandı",
                            "imzalandi",
                            "tamamlandı",
                            "tamamlandi",
                            "success" });
}

// Expects a base without a trailing slash, as baseUrl() returns it. The content type has to match
// what formBody() produces.
QNetworkRequest GibEArsivClient::dispatchRequest(const QString &base)
{
    QNetworkRequest request(QUrl(base + QLatin1String(kGibDispatchPath)));
    request.setRawHeader("Accept", "*/*");
    request.setRawHeader("Accept-Language", "tr,en-US;q=0.9,en;q=0.8");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    request.setRawHeader("Pragma", "no-cache");
    request.setRawHeader("Referer", QString(base + QLatin1Char('/')).toUtf8());
    request.setRawHeader("User-Agent",
                         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                         "like Gecko) Chrome/125.0.0.0 Safari/537.36");
    return request;
}

// The first error with a reason of its own decides the text; errors without one are passed over,
// and the general wording remains if none has one. The list may be in any order: a revoked
// certificate followed by a wrong host name is reported as the wrong host name.
QString GibEArsivClient::certificateFailure(const QList<QSslError> &errors)
{
    QString reason = QStringLiteral("sertifikası doğrulanamadı");
    for (const QSslError &error : errors) {
        switch (error.error()) {
        case QSslError::HostNameMismatch:
            reason = QStringLiteral("sertifikası bu adrese ait değil");
            break;
        case QSslError::CertificateExpired:
        case QSslError::CertificateNotYetValid:
            reason = QStringLiteral("sertifikasının geçerlilik süresi dışında");
            break;
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            reason = QStringLiteral("sertifikası güvenilir bir kuruluşça verilmemiş");
            break;
        default:
            // Inside the switch this goes on with the loop and so jumps over the break after it.
            continue;
        }
        // The breaks above leave only the switch; this one ends the search once a reason is set.
        break;
    }
    return QString(
            QStringLiteral("GİB portalının ") + reason
            + QStringLiteral("; güvenli bağlantı kurulamadığı için hiçbir bilgi gönderilmedi."));
}

// The single way to the portal. Arguments are taken by value, since a coroutine that suspends
// could outlive what a reference points to. An answer with a status other than 200 is returned
// without a parsed body, so callers test the status before they read the body.
QCoro::Task<GibEArsivClient::Answer>
GibEArsivClient::post(QString cmd, QString pageName, QString token, Json jp)
{
    QNetworkRequest request = dispatchRequest(baseUrl());
    // A redirect is not followed; it comes back as its own 3xx status, which the callers reject.
    // The form, which may hold a password or token, is therefore not sent on to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // A configured list replaces the default authorities for this request, it does not add to
    // them. An empty list leaves Qt's default.
    if (!m_settings.trustedAuthorities.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(m_settings.trustedAuthorities);
        request.setSslConfiguration(tls);
    }
    // A new identifier for each call, written as 32 hex digits without braces or dashes.
    const QString callId = QUuid::createUuid().toString(QUuid::Id128);
    QNetworkReply *reply = m_network->post(request, formBody(cmd, callId, pageName, token, jp));
    // Certificate errors are never ignored; they are only kept to say why the portal was refused.
    auto certificateErrors = std::make_shared<QList<QSslError>>();
    QObject::connect(
            reply,
            &QNetworkReply::sslErrors,
            reply,
            [certificateErrors](const QList<QSslError> &errors) { *certificateErrors = errors; });
    HttpAnswerLimits limits;
    limits.maxBodyBytes = kGibMaxAnswerBytes;
    limits.answerTimeout = m_settings.answerTimeout;
    limits.inactivityTimeout = m_settings.inactivityTimeout;
    auto reading = readBounded(reply, limits);
    const BoundedHttpReply answer = co_await reading;
    // Looked at before the status, because a cut answer can carry status 200 with a body that
    // breaks off halfway.
    switch (answer.cut) {
    case BoundedHttpReply::Cut::answerTimeout:
    case BoundedHttpReply::Cut::stalled:
    case BoundedHttpReply::Cut::deadline:
        throw GibTransportError(QStringLiteral(
                "GİB portalı zamanında yanıt vermedi. Bağlantınızı kontrol edip tekrar deneyin."));
    case BoundedHttpReply::Cut::tooLarge:
        throw GibTransportError(QStringLiteral("GİB portalının yanıtı beklenenden büyük."));
    case BoundedHttpReply::Cut::none:
        break;
    }
    // With no HTTP status there was no answer. A recorded certificate error explains that more
    // precisely than the general network error, so it is tried first.
    if (answer.status == 0 && !certificateErrors->isEmpty())
        throw GibTransportError(certificateFailure(*certificateErrors));
    if (answer.status == 0)
        throw GibTransportError(QString(QStringLiteral("GİB portalına ulaşılamadı (")
                                        + answer.networkError + QStringLiteral(")")));
    Answer result;
    result.status = answer.status;
    if (answer.status == 200) {
        const auto parsed = json::parse(answer.body);
        if (!parsed)
            throw GibTransportError(
                    QStringLiteral("GİB portalının yanıtı okunamadı (JSON değil)."));
        // The callers look up keys such as "error" and "data" directly, so an array or a bare
        // value is refused here.
        if (!parsed->is_object())
            throw GibTransportError(
                    QStringLiteral("GİB portalının yanıtı okunamadı (nesne değil)."));
        result.body = *parsed;
    }
    co_return result;
}

// Returns the kept token when it still serves, otherwise signs in and keeps the new one. Every
// failure derived from std::exception inside the try block leaves as a GibAuthException, so
// callers have one type to handle.
QCoro::Task<QString> GibEArsivClient::login(QString userCode, QString password)
{
    const QString user = userCode.trimmed();
    const QString secret = password.trimmed();
    const QDateTime now = Clock::instance().now();
    // User and password must both match, so a changed password leads to a new sign-in even while
    // the old token is valid. The margin keeps a token from being handed out just before it
    // expires.
    if (m_token && m_tokenExpiry && m_tokenUser == user && m_tokenPassword == secret
        && *m_tokenExpiry > now.addSecs(kTokenMarginSeconds))
        co_return QString(*m_token); // a copy: the task moves out of what it returns
    try {
        Json jp = Json::object();
        jp["assoscmd"] = m_testMode ? "ANONIM_GIRIS" : "LOGIN";
        jp["userid"] = user;
        jp["sifre"] = secret;
        jp["parola"] = "1";
        auto posting
                = post(QStringLiteral("EARSIV_PORTAL_GIRIS"), QStringLiteral("RG_GIRIS"), {}, jp);
        const Answer answer = co_await posting;
        if (answer.status != 200)
            throw GibAuthException(
                    QStringLiteral("Sunucu yanıt vermedi (HTTP %1)").arg(answer.status));
        if (const auto error = gibErrorOf(answer.body))
            throw GibAuthException(gibTextForm(*error));
        QString token;
        if (const auto data = answer.body.find("data");
            data != answer.body.end() && !data->is_null()) {
            // Thrown as a transport error on purpose of type: the handlers below turn it into a
            // GibAuthException with the connection prefix.
            if (!data->is_object())
                throw GibTransportError(QStringLiteral("\"data\" bir nesne değil"));
            const auto found = data->find("token");
            if (found != data->end() && found->is_string())
                token = found->get<QString>();
        }
        // A missing, non-text or empty token all end here. The portal's own messages are preferred
        // to the general sentence.
        if (token.isEmpty()) {
            const auto messages = answer.body.find("messages");
            if (messages != answer.body.end())
                throw GibAuthException(gibTextForm(*messages));
            throw GibAuthException(
                    QStringLiteral("Giriş yapılamadı. Kullanıcı kodu veya şifre hatalı."));
        }
        // Stored only after success, so a failed attempt leaves the earlier token and its owner as
        // they were.
        m_token = token;
        m_tokenUser = user;
        m_tokenPassword = secret;
        // The clock is read again because waiting for the portal took time; the life counts from
        // the arrival of the token.
        m_tokenExpiry = Clock::instance().now().addSecs(kTokenLifeSeconds);
        qInfo().noquote() << "[GibEArsivClient] GİB Girişi Başarılı.";
        co_return token;
    } catch (const GibAuthException &) {
        // This handler must stay ahead of the one for AppError, its base class, or the message
        // would be wrapped a second time and carry two prefixes.
        throw;
    } catch (const AppError &error) {
        throw GibAuthException(
                QString(QStringLiteral("GİB portalına bağlanılamadı: ") + error.message()));
    } catch (const std::exception &error) {
        throw GibAuthException(QString(QStringLiteral("GİB portalına bağlanılamadı: ")
                                       + QString::fromUtf8(error.what())));
    }
}

// Sends the draft under the caller's UUID and returns that same UUID on success; nothing is read
// from the answer to replace it. The draft is not signed yet: that takes requestSmsCode() and then
// verifySmsCodeAndSignBatch().
QCoro::Task<QString> GibEArsivClient::createDraftInvoice(GibInvoiceType,
                                                         QList<GibInvoiceItem> items,
                                                         std::optional<QString> note,
                                                         QString invoiceUuid,
                                                         GibInvoiceRecipient recipient,
                                                         double totalVat,
                                                         double grandTotal,
                                                         double totalWithoutVat,
                                                         QString token)
{
    const Json invoice = invoiceObject(items,
                                       note,
                                       invoiceUuid,
                                       recipient,
                                       totalVat,
                                       grandTotal,
                                       totalWithoutVat,
                                       Clock::instance().now());
    auto posting = post(QStringLiteral("EARSIV_PORTAL_FATURA_OLUSTUR"),
                        QStringLiteral("RG_BASITTASLAKLAR"),
                        token,
                        invoice);
    const Answer answer = co_await posting;
    if (answer.status != 200)
        throw GibInvoiceException(
                QStringLiteral("Fatura oluşturulamadı (HTTP %1)").arg(answer.status));
    if (const auto error = gibErrorOf(answer.body))
        throw GibInvoiceException(gibTextForm(*error));
    // Reached with status 200 and no error field, so the wording decides. The portal's text goes
    // into the exception to show what it said.
    if (!draftSucceeded(answer.body))
        throw GibInvoiceException(
                QString(QStringLiteral("GİB Fatura Taslak Yanıtı: ") + gibDataText(answer.body)));
    qInfo().noquote() << "[GibEArsivClient] Fatura Taslağı Oluşturuldu: " + invoiceUuid;
    co_return invoiceUuid;
}

// Returns the phone number the portal names in "ceptel". A missing number is not an error: the
// result is then empty and the request still counts as accepted.
QCoro::Task<QString> GibEArsivClient::requestSmsCode(QString token)
{
    Json jp = Json::object();
    jp["cepiptal"] = false;
    auto posting = post(QStringLiteral("EARSIV_PORTAL_SMSSIFRE_GONDER"),
                        QStringLiteral("RG_SMSONAY"),
                        token,
                        jp);
    const Answer answer = co_await posting;
    if (answer.status != 200)
        throw GibInvoiceException(
                QStringLiteral("SMS kodu istenemedi (HTTP %1)").arg(answer.status));
    if (const auto error = gibErrorOf(answer.body))
        throw GibInvoiceException(gibTextForm(*error));
    QString phone;
    // Only an object is searched for the number; "data" of another shape is passed over.
    if (const auto data = answer.body.find("data");
        data != answer.body.end() && data->is_object()) {
        if (const auto ceptel = data->find("ceptel"); ceptel != data->end() && !ceptel->is_null())
            phone = gibTextForm(*ceptel);
    }
    qInfo().noquote() << "[GibEArsivClient] GİB SMS Şifresi Gönderildi (" + phone + ")";
    co_return phone;
}

// Signs all listed drafts with one SMS code. The result is true whenever it returns; each refusal
// is thrown, so a caller learns of failure through the exception and not through false.
QCoro::Task<bool>
GibEArsivClient::verifySmsCodeAndSignBatch(QStringList invoiceUuids, QString code, QString token)
{
    // Nothing to sign: the portal is not contacted and the code is not used.
    if (invoiceUuids.isEmpty())
        co_return true;
    Json signing = Json::array();
    // The portal gets one object per draft, each with the single key faturaUuid.
    for (const QString &uuid : invoiceUuids)
        signing.push_back(Json { { "faturaUuid", uuid } });
    Json jp = Json::object();
    jp["smsSifre"] = code.trimmed();
    jp["imzalanacaklar"] = signing;
    auto posting = post(QStringLiteral("EARSIV_PORTAL_SMSSIFRE_DOGRULA"),
                        QStringLiteral("RG_SMSONAY"),
                        token,
                        jp);
    const Answer answer = co_await posting;
    if (answer.status != 200)
        throw GibInvoiceException(QStringLiteral("SMS doğrulanamadı (HTTP %1)").arg(answer.status));
    if (const auto error = gibErrorOf(answer.body))
        throw GibInvoiceException(gibTextForm(*error));
    // The most telling text available is used: the portal's messages, then its data, then a fixed
    // sentence.
    if (!signingSucceeded(answer.body)) {
        if (const auto messages = answer.body.find("messages"); messages != answer.body.end())
            throw GibInvoiceException(gibTextForm(*messages));
        const QString data = gibDataText(answer.body);
        if (!data.isEmpty())
            throw GibInvoiceException(
                    QString(QStringLiteral("GİB SMS onay yanıtı doğrulanamadı: ") + data));
        throw GibInvoiceException(QStringLiteral("GİB SMS onay yanıtı başarısız oldu."));
    }
    qInfo().noquote() << QStringLiteral(
                                 "[GibEArsivClient] Fatura(lar) Resmi Olarak İmzalandı: %1 adet")
                                 .arg(invoiceUuids.size());
    co_return true;
}

// Returns the text of "data" unchanged. An answer without it gives empty text and no exception, so
// the caller has to be ready for an empty page.
QCoro::Task<QString> GibEArsivClient::getInvoiceHtml(QString invoiceUuid, QString token)
{
    Json jp = Json::object();
    jp["ettn"] = invoiceUuid;
    jp["onayDurumu"] = "Onaylandı";
    auto posting = post(QStringLiteral("EARSIV_PORTAL_FATURA_GOSTER"),
                        QStringLiteral("RG_TASLAKLAR"),
                        token,
                        jp);
    const Answer answer = co_await posting;
    if (answer.status != 200)
        throw GibInvoiceException(
                QStringLiteral("Fatura HTML içeriği alınamadı (HTTP %1)").arg(answer.status));
    if (const auto error = gibErrorOf(answer.body))
        throw GibInvoiceException(gibTextForm(*error));
    co_return gibDataText(answer.body);
}

} // namespace korvane
