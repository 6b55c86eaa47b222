#include "portal_service.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>

namespace korvane::portal_double {
namespace {

const QByteArray kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                              "(KHTML, like Gecko) Chrome/125.0.0.0 Safari/537.36";

const char *const kInvoiceKeys[] = {
    "faturaUuid", "belgeNumarasi", "faturaTarihi", "saat", "paraBirimi", "dovizKuru",
    "faturaTipi", "hangiTip", "vknTckn", "aliciUnvan", "aliciAdi", "aliciSoyadi", "binaAdi",
    "binaNo", "kapiNo", "kasabaKoyu", "vergiDairesi", "ulke", "bulvarCaddeSokak",
    "mahalleSemtIlce", "sehir", "postaKodu", "tel", "fax", "eposta", "websitesi", "iadeTable",
    "ozelMatrahTutari", "ozelMatrahOrani", "ozelMatrahVergiTutari", "vergiCesidi",
    "malHizmetTable", "tip", "matrah", "malhizmetToplamTutari", "toplamIskonto", "hesaplanankdv",
    "vergilerDahilToplamTutar", "odenecekTutar", "not", "siparisNumarasi", "siparisTarihi",
    "irsaliyeNumarasi", "irsaliyeTarihi", "fisNo", "fisTarihi", "fisSaati", "fisTipi", "zRaporNo",
    "okcSeriNo",
};
const char *const kLineKeys[] = {
    "malHizmet", "miktar", "birim", "birimFiyat", "fiyat", "iskontoOrani", "iskontoTutari",
    "iskontoNedeni", "malHizmetTutari", "kdvOrani", "kdvTutari", "vergiOrani",
};

QString pageNameOf(const QString &cmd)
{
    static const QHash<QString, QString> pages {
        { "EARSIV_PORTAL_GIRIS", "RG_GIRIS" },
        { "EARSIV_PORTAL_FATURA_OLUSTUR", "RG_BASITTASLAKLAR" },
        { "EARSIV_PORTAL_SMSSIFRE_GONDER", "RG_SMSONAY" },
        { "EARSIV_PORTAL_SMSSIFRE_DOGRULA", "RG_SMSONAY" },
        { "EARSIV_PORTAL_FATURA_GOSTER", "RG_TASLAKLAR" },
    };
    return pages.value(cmd);
}

QString keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys.join(',');
}

bool keysAre(const Json &object, std::initializer_list<const char *> expected)
{
    if (!object.is_object() || object.size() != expected.size())
        return false;
    auto it = object.begin();
    for (const char *key : expected) {
        if (it.key() != key)
            return false;
        ++it;
    }
    return true;
}

// A two-decimal amount as the portal takes it: a string like "-12.50".
std::optional<double> amount(const Json &value)
{
    static const QRegularExpression form(QStringLiteral("^-?\\d+\\.\\d\\d$"));
    if (!value.is_string())
        return std::nullopt;
    const QString text = value.get<QString>();
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

bool near(double a, double b)
{
    return std::abs(a - b) < 0.011;
}

double round2(double value)
{
    return std::round(value * 100.0) / 100.0;
}

QString checkLine(const Json &line, int index)
{
    const QString at = QStringLiteral("malHizmetTable[%1]: ").arg(index);
    if (!line.is_object())
        return QString(at + "not an object");
    auto it = line.begin();
    for (const char *key : kLineKeys) {
        if (it == line.end() || it.key() != key)
            return at + "keys " + keysOf(line);
        ++it;
    }
    const bool exempt = line["kdvOrani"].is_number_integer() && line["kdvOrani"].get<int>() == 0;
    if (exempt) {
        if (it == line.end() || it.key() != "vergiMuafiyetKodu" || *it != "351")
            return at + "a line at 0 % needs vergiMuafiyetKodu 351";
        ++it;
        if (it == line.end() || it.key() != "vergiMuafiyetSebebi")
            return at + "vergiMuafiyetSebebi missing";
        ++it;
    }
    if (it != line.end())
        return at + "keys " + keysOf(line);
    if (!line["miktar"].is_number_float())
        return at + "miktar must be a real number";
    static const QSet<QString> units { "KGM", "GRM", "LTR", "PK", "C62" };
    if (!line["birim"].is_string() || !units.contains(line["birim"].get<QString>()))
        return at + "unknown unit";
    if (!line["iskontoOrani"].is_number_integer() || !line["kdvOrani"].is_number_integer()
        || !line["vergiOrani"].is_number_integer())
        return at + "iskontoOrani, kdvOrani and vergiOrani must be integers";
    const auto unitPrice = amount(line["birimFiyat"]);
    const auto price = amount(line["fiyat"]);
    const auto discount = amount(line["iskontoTutari"]);
    const auto net = amount(line["malHizmetTutari"]);
    const auto vat = amount(line["kdvTutari"]);
    if (!unitPrice || !price || !discount || !net || !vat)
        return at + "amounts must be two-decimal texts";
    const double quantity = line["miktar"].get<double>();
    // The unit price on the line is itself rounded, so the product may be off by half a kuruş
    // per unit.
    if (std::abs(*price - quantity * *unitPrice) > 0.005 * std::max(1.0, std::abs(quantity)) + 0.006)
        return at + "fiyat is not miktar × birimFiyat";
    if (!near(*net, *price - *discount))
        return at + "malHizmetTutari is not fiyat − iskontoTutari";
    if (!near(*vat, round2(*net * line["kdvOrani"].get<int>() / 100.0)))
        return at + "kdvTutari does not match";
    return {};
}

HttpResponse answer(const Json &body)
{
    return HttpResponse::json(200, body);
}

} // namespace

QString checkInvoice(const Json &invoice)
{
    if (!invoice.is_object())
        return QStringLiteral("jp is not an object");
    auto it = invoice.begin();
    for (const char *key : kInvoiceKeys) {
        if (it == invoice.end() || it.key() != key)
            return "invoice keys " + keysOf(invoice);
        ++it;
    }
    if (it != invoice.end())
        return "invoice keys " + keysOf(invoice);
    static const QRegularExpression uuid(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    if (!invoice["faturaUuid"].is_string() || !uuid.match(invoice["faturaUuid"].get<QString>()).hasMatch())
        return QStringLiteral("faturaUuid must be a lower-case UUID v4");
    static const QRegularExpression date(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}$"));
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"));
    if (!invoice["faturaTarihi"].is_string()
        || !date.match(invoice["faturaTarihi"].get<QString>()).hasMatch()
        || !QDate::fromString(invoice["faturaTarihi"].get<QString>(), "dd/MM/yyyy").isValid())
        return QStringLiteral("faturaTarihi must be dd/MM/yyyy");
    if (!invoice["saat"].is_string() || !time.match(invoice["saat"].get<QString>()).hasMatch()
        || !QTime::fromString(invoice["saat"].get<QString>(), "HH:mm:ss").isValid())
        return QStringLiteral("saat must be HH:mm:ss");
    const QString id = invoice["vknTckn"].is_string() ? invoice["vknTckn"].get<QString>() : QString();
    if (id.size() != 10 && id.size() != 11)
        return QStringLiteral("vknTckn must have 10 or 11 characters");
    if (id == "11111111111" && invoice["aliciAdi"].get<QString>().isEmpty())
        return QStringLiteral("a final consumer needs aliciAdi");
    if (id.size() == 10 && invoice["aliciUnvan"].get<QString>().isEmpty())
        return QStringLiteral("a tax number needs aliciUnvan");
    const Json &lines = invoice["malHizmetTable"];
    if (!lines.is_array() || lines.empty())
        return QStringLiteral("malHizmetTable must list the lines");
    double net = 0, vat = 0;
    for (int i = 0; i < int(lines.size()); ++i) {
        if (const QString fault = checkLine(lines[i], i); !fault.isEmpty())
            return fault;
        net += *amount(lines[i]["malHizmetTutari"]);
        vat += *amount(lines[i]["kdvTutari"]);
    }
    const auto matrah = amount(invoice["matrah"]);
    const auto kdv = amount(invoice["hesaplanankdv"]);
    const auto total = amount(invoice["vergilerDahilToplamTutar"]);
    const auto payable = amount(invoice["odenecekTutar"]);
    if (!matrah || !kdv || !total || !payable || !amount(invoice["malhizmetToplamTutari"])
        || !amount(invoice["toplamIskonto"]))
        return QStringLiteral("totals must be two-decimal texts");
    // Each line is rounded on its own, so the sums may differ by a kuruş per line.
    const double slack = 0.006 * double(lines.size()) + 0.005;
    if (std::abs(*matrah - net) > slack || std::abs(*kdv - vat) > slack)
        return QStringLiteral("matrah or hesaplanankdv do not add up over the lines");
    if (!near(*total, *matrah + *kdv) || *payable != *total)
        return QStringLiteral("vergilerDahilToplamTutar is not matrah + hesaplanankdv");
    return {};
}

PortalService::PortalService(bool testControl)
    : m_testControl(testControl)
{}

void PortalService::addUser(const QString &userId, const QString &password)
{
    m_users.insert(userId, password);
}

void PortalService::script(PortalScript script)
{
    m_scripts.push_back(std::move(script));
}

std::optional<QString> PortalService::pendingCode(const QString &token) const
{
    const QString key = token.isEmpty() ? m_lastCodeToken : token;
    if (!m_codes.contains(key))
        return std::nullopt;
    return m_codes.value(key);
}

void PortalService::expireTokens()
{
    for (auto &session : m_sessions)
        session.expiresAtMs = 0;
}

QString PortalService::draftState(const QString &uuid) const
{
    if (!m_drafts.contains(uuid))
        return {};
    return m_drafts.value(uuid).signed_ ? QStringLiteral("signed") : QStringLiteral("draft");
}

std::optional<Json> PortalService::draft(const QString &uuid) const
{
    if (!m_drafts.contains(uuid))
        return std::nullopt;
    return m_drafts.value(uuid).invoice;
}

std::optional<PortalScript> PortalService::takeScript(const QString &cmd)
{
    for (qsizetype i = 0; i < m_scripts.size(); ++i) {
        if (m_scripts[i].cmd != cmd)
            continue;
        PortalScript taken = m_scripts[i];
        if (--m_scripts[i].remaining <= 0)
            m_scripts.removeAt(i);
        return taken;
    }
    return std::nullopt;
}

HttpResponse PortalService::handle(const HttpRequest &request)
{
    if (m_testControl && request.path.startsWith(QStringLiteral("/__control/")))
        return control(request);
    if (request.path != QStringLiteral("/earsiv-services/dispatch"))
        return HttpResponse::json(404, Json { { "error", "not found" } });
    if (request.method != "POST")
        return HttpResponse::json(405, Json { { "error", "POST only" } });
    return dispatch(request);
}

HttpResponse PortalService::dispatch(const HttpRequest &request)
{
    PortalRequest record;
    auto refuse = [&](const QString &why) {
        record.violation = why;
        m_requests.push_back(record);
        return HttpResponse::json(400, Json { { "error", why } });
    };

    const std::pair<const char *, QByteArray> headers[] = {
        { "Accept", "*/*" },
        { "Accept-Language", "tr,en-US;q=0.9,en;q=0.8" },
        { "Cache-Control", "no-cache" },
        { "Content-Type", "application/x-www-form-urlencoded; charset=UTF-8" },
        { "Pragma", "no-cache" },
        { "User-Agent", kUserAgent },
    };
    for (const auto &[name, value] : headers) {
        if (request.header(name) != value)
            return refuse(QStringLiteral("header %1 is '%2'")
                                  .arg(QLatin1String(name), QString::fromUtf8(request.header(name))));
    }
    const QByteArray referer = request.header("Referer");
    const QByteArray host = request.header("Host");
    if (referer != "http://" + host + "/" && referer != "https://" + host + "/")
        return refuse(QStringLiteral("Referer must be the portal's address and '/'"));

    // Form fields: the five names in order, each value percent-encoded UTF-8.
    const QList<QByteArray> pairs = request.body.split('&');
    const char *const names[] = { "cmd", "callid", "pageName", "token", "jp" };
    if (pairs.size() != 5)
        return refuse(QStringLiteral("the form must have five fields"));
    QStringList values;
    for (int i = 0; i < 5; ++i) {
        const qsizetype eq = pairs[i].indexOf('=');
        if (eq < 0 || pairs[i].left(eq) != names[i])
            return refuse(QStringLiteral("field %1 must be %2").arg(i).arg(QLatin1String(names[i])));
        QByteArray raw = pairs[i].mid(eq + 1);
        raw.replace('+', ' ');
        const QByteArray bytes = QByteArray::fromPercentEncoding(raw);
        const QString text = QString::fromUtf8(bytes);
        if (text.toUtf8() != bytes)
            return refuse(QStringLiteral("field %1 is not UTF-8").arg(QLatin1String(names[i])));
        values << text;
    }
    record.cmd = values[0];
    record.callid = values[1];
    record.pageName = values[2];
    record.token = values[3];
    static const QRegularExpression callId(QStringLiteral("^[0-9a-f]{32}$"));
    if (!callId.match(record.callid).hasMatch())
        return refuse(QStringLiteral("callid must be 32 lower-case hex digits"));
    // An HTTP stack may send a request again, unchanged, when a kept-alive connection closed
    // under it; any other reuse of a call id is the client's fault.
    if (m_callIds.contains(record.callid) && m_callIds.value(record.callid) != request.body)
        return refuse(QStringLiteral("callid was used before"));
    m_callIds.insert(record.callid, request.body);
    const QString page = pageNameOf(record.cmd);
    if (page.isEmpty())
        return refuse(QStringLiteral("unknown cmd"));
    if (record.pageName != page)
        return refuse(QString(QStringLiteral("pageName must be ") + page));
    const auto jp = json::parse(values[4].toUtf8());
    if (!jp || !jp->is_object())
        return refuse(QStringLiteral("jp is not a JSON object"));
    record.jp = *jp;
    m_requests.push_back(record);

    std::optional<PortalScript> scripted = takeScript(record.cmd);
    if (scripted) {
        switch (scripted->kind) {
        case PortalScript::Kind::Error:
            return answer(Json { { "error", scripted->text } });
        case PortalScript::Kind::EmptyToken: {
            Json body { { "data", Json { { "token", "" } } } };
            if (!scripted->text.isEmpty())
                body["messages"] = scripted->text;
            return answer(body);
        }
        case PortalScript::Kind::Status: {
            HttpResponse response;
            response.status = scripted->status;
            return response;
        }
        case PortalScript::Kind::NotJson: {
            HttpResponse response;
            response.body = "<html>Bakım çalışması</html>";
            response.setHeader("Content-Type", "text/html; charset=UTF-8");
            return response;
        }
        case PortalScript::Kind::NoSuccessWord:
            return answer(Json { { "data", scripted->text } });
        case PortalScript::Kind::Stall:
        case PortalScript::Kind::Drop:
        case PortalScript::Kind::Delay:
            break;
        }
    }
    HttpResponse response = command(m_requests.back());
    if (scripted) {
        if (scripted->kind == PortalScript::Kind::Stall) {
            response.fault = HttpResponse::Fault::StallBody;
            response.partialBodyBytes = 0;
        } else if (scripted->kind == PortalScript::Kind::Drop) {
            response.fault = HttpResponse::Fault::Drop;
        } else {
            response.delayMs = scripted->delayMs;
        }
    }
    return response;
}

HttpResponse PortalService::command(PortalRequest &record)
{
    if (record.cmd == "EARSIV_PORTAL_GIRIS") {
        if (!record.token.isEmpty())
            return HttpResponse::json(400, Json { { "error", "the sign-in carries no token" } });
        return login(record.jp);
    }
    const auto session = m_sessions.find(record.token);
    if (session == m_sessions.end()
        || session->expiresAtMs <= QDateTime::currentMSecsSinceEpoch())
        return answer(Json { { "error", "Oturum zaman aşımına uğradı, yeniden giriş yapınız." } });
    if (record.cmd == "EARSIV_PORTAL_FATURA_OLUSTUR")
        return createDraft(*session, record.jp);
    if (record.cmd == "EARSIV_PORTAL_SMSSIFRE_GONDER") {
        if (!keysAre(record.jp, { "cepiptal" }) || record.jp["cepiptal"] != false)
            return HttpResponse::json(400, Json { { "error", "jp must be {\"cepiptal\":false}" } });
        return sendSmsCode(record.token);
    }
    if (record.cmd == "EARSIV_PORTAL_SMSSIFRE_DOGRULA")
        return verifySmsCode(*session, record.token, record.jp);
    return showInvoice(*session, record.jp);
}

HttpResponse PortalService::login(const Json &jp)
{
    if (!keysAre(jp, { "assoscmd", "userid", "sifre", "parola" }) || jp["parola"] != "1"
        || (jp["assoscmd"] != "LOGIN" && jp["assoscmd"] != "ANONIM_GIRIS"))
        return HttpResponse::json(400, Json { { "error", "jp of the sign-in is malformed" } });
    const QString user = jp["userid"].get<QString>();
    if (!m_users.contains(user) || m_users.value(user) != jp["sifre"].get<QString>())
        return answer(Json { { "error", "Kullanıcı adı veya şifre hatalı." } });
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    m_sessions.insert(token, Session { user, QDateTime::currentMSecsSinceEpoch() + kTokenLifeMs });
    return answer(Json { { "token", token }, { "data", Json { { "token", token } } } });
}

HttpResponse PortalService::createDraft(const Session &session, const Json &jp)
{
    if (const QString fault = checkInvoice(jp); !fault.isEmpty())
        return HttpResponse::json(400, Json { { "error", fault } });
    const QString uuid = jp["faturaUuid"].get<QString>();
    // The moment of the upload differs between a first attempt and its retry.
    Json content = jp;
    content.erase("faturaTarihi");
    content.erase("saat");
    if (const auto known = m_drafts.find(uuid); known != m_drafts.end()) {
        Json stored = known->invoice;
        stored.erase("faturaTarihi");
        stored.erase("saat");
        if (known->owner != session.userId || stored != content)
            return answer(Json { { "error", "Bu ETTN ile farklı bir belge zaten kayıtlı." } });
    } else {
        m_drafts.insert(uuid, Draft { session.userId, jp, false });
    }
    return answer(Json {
            { "data",
              "Faturanız başarıyla oluşturulmuştur. Düzenlenen Belgeler menüsünden faturanıza "
              "ulaşabilirsiniz." },
            { "metadata", Json { { "optime", "20261216120000" } } } });
}

HttpResponse PortalService::sendSmsCode(const QString &token)
{
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1000000), 6,
                                                  10, QLatin1Char('0'));
    m_codes.insert(token, code);
    m_lastCodeToken = token;
    if (m_announce)
        m_announce(code);
    return answer(Json { { "data", Json { { "ceptel", "532*****67" } } } });
}

HttpResponse PortalService::verifySmsCode(const Session &session, const QString &token,
                                          const Json &jp)
{
    if (!keysAre(jp, { "smsSifre", "imzalanacaklar" }) || !jp["imzalanacaklar"].is_array())
        return HttpResponse::json(400, Json { { "error", "jp of the verification is malformed" } });
    if (!m_codes.contains(token) || m_codes.value(token) != jp["smsSifre"].get<QString>())
        return answer(Json { { "error", "Girilen SMS şifresi hatalı." } });
    QStringList uuids;
    for (const Json &entry : jp["imzalanacaklar"]) {
        if (!keysAre(entry, { "faturaUuid" }))
            return HttpResponse::json(400, Json { { "error", "imzalanacaklar holds {faturaUuid}" } });
        const QString uuid = entry["faturaUuid"].get<QString>();
        if (!m_drafts.contains(uuid) || m_drafts.value(uuid).owner != session.userId)
            return answer(Json { { "error", QString("İmzalanacak belge bulunamadı: " + uuid) } });
        uuids << uuid;
    }
    for (const QString &uuid : uuids)
        m_drafts[uuid].signed_ = true;
    m_codes.remove(token);
    return answer(Json { { "data", "Faturalarınız başarıyla imzalandı." } });
}

HttpResponse PortalService::showInvoice(const Session &session, const Json &jp)
{
    if (!keysAre(jp, { "ettn", "onayDurumu" }) || jp["onayDurumu"] != "Onaylandı")
        return HttpResponse::json(400, Json { { "error", "jp of the document is malformed" } });
    const QString uuid = jp["ettn"].get<QString>();
    const auto known = m_drafts.find(uuid);
    if (known == m_drafts.end() || known->owner != session.userId || !known->signed_)
        return answer(Json { { "error", "Belge bulunamadı." } });
    const QString document = QString("<html><body><h1>e-Arşiv Fatura</h1><p>ETTN: " + uuid
                                     + "</p><p>Ödenecek Tutar: "
                                     + known->invoice["odenecekTutar"].get<QString>()
                                     + " TL</p></body></html>");
    return answer(Json { { "data", document } });
}

HttpResponse PortalService::control(const HttpRequest &request)
{
    const QString name = request.path.mid(QStringLiteral("/__control/").size());
    const Json body = json::parse(request.body).value_or(Json::object());
    if (name == "users" && request.method == "POST") {
        addUser(json::text(body, "userid"), json::text(body, "sifre"));
        return HttpResponse::json(200, Json { { "ok", true } });
    }
    if (name == "script" && request.method == "POST") {
        static const QHash<QString, PortalScript::Kind> kinds {
            { "error", PortalScript::Kind::Error },       { "empty_token", PortalScript::Kind::EmptyToken },
            { "status", PortalScript::Kind::Status },     { "not_json", PortalScript::Kind::NotJson },
            { "no_success", PortalScript::Kind::NoSuccessWord }, { "stall", PortalScript::Kind::Stall },
            { "drop", PortalScript::Kind::Drop },         { "delay", PortalScript::Kind::Delay },
        };
        const QString kind = json::text(body, "kind");
        if (!kinds.contains(kind))
            return HttpResponse::json(400, Json { { "error", "unknown kind" } });
        PortalScript entry;
        entry.cmd = json::text(body, "cmd");
        entry.kind = kinds.value(kind);
        entry.text = json::text(body, "text");
        entry.status = body.value("status", 500);
        entry.delayMs = body.value("delay_ms", 0);
        entry.remaining = body.value("times", 1);
        script(entry);
        return HttpResponse::json(200, Json { { "ok", true } });
    }
    if (name == "sms-code") {
        const auto code = pendingCode(request.query.queryItemValue("token"));
        if (!code)
            return HttpResponse::json(404, Json { { "error", "no code pending" } });
        return HttpResponse::json(200, Json { { "code", *code } });
    }
    if (name == "expire-tokens" && request.method == "POST") {
        expireTokens();
        return HttpResponse::json(200, Json { { "ok", true } });
    }
    if (name == "requests") {
        Json list = Json::array();
        for (const PortalRequest &entry : m_requests)
            list.push_back(Json { { "cmd", entry.cmd }, { "callid", entry.callid },
                                  { "pageName", entry.pageName }, { "jp", entry.jp },
                                  { "violation", entry.violation } });
        return HttpResponse::json(200, Json { { "requests", list } });
    }
    if (name == "drafts") {
        Json list = Json::array();
        for (auto it = m_drafts.begin(); it != m_drafts.end(); ++it)
            list.push_back(Json { { "uuid", it.key() }, { "signed", it->signed_ },
                                  { "invoice", it->invoice } });
        return HttpResponse::json(200, Json { { "drafts", list } });
    }
    return HttpResponse::json(404, Json { { "error", "unknown control" } });
}

} // namespace korvane::portal_double
