/*
 * Keeps company rows and logo blobs in SQLite and answers the company requests from them. Request
 * handlers take the tenant from the caller in the context, never from the body, while a logo is
 * found by its id alone. A write to the tax number passes two steps: the number is reduced to a
 * comparison key and checked against the other companies, then text and key are stored together.
 * Updates go through a version check inside a transaction and answer with the row read back after
 * the commit. Refusals are thrown as ApiError, so a handler that returns has succeeded.
 */
#include "company_api.h"

#include "api_error.h"
#include "cloud_database.h"

#include "platform/crypto/uuid.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace korvane::cloud_double {
namespace {

// 5,242,880 bytes; a logo of exactly this size is still accepted, one byte more is refused.
constexpr qsizetype MaxLogoBytes = 5 * 1024 * 1024;

// The editable fields, as the wire and the table name them.
const char *const Fields[] = { "name",  "phone", "address",  "tax_number", "logo_url", "owner_name",
                               "email", "city",  "district", "type",       "currency" };

// An absent value is bound as SQL NULL, which keeps "not given" apart from an empty text. Indexes
// start at 1, as SQLite counts parameters.
void bindText(SQLite::Statement &statement, int index, const std::optional<QString> &value)
{
    if (value)
        statement.bind(index, value->toStdString());
    else
        statement.bind(index);
}

struct FilePart
{
    QByteArray contentType;
    QByteArray bytes;
};

// The part named `field` of a multipart/form-data body; nullopt when there is none.
std::optional<FilePart>
multipartField(const QByteArray &contentType, const QByteArray &body, const QByteArray &field)
{
    // Searched in the original spelling, because the boundary must later match the body byte for
    // byte; only the media type is compared without case.
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.toLower().startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    // The 9 skips "boundary=". From `multipart/form-data; boundary="ab"; x=1` this leaves `"ab";
    // x=1`, the cut at the semicolon `"ab"`, and the unquoting `ab`, so the delimiter is `--ab`.
    QByteArray boundary = contentType.mid(at + 9);
    if (const qsizetype semicolon = boundary.indexOf(';'); semicolon >= 0)
        boundary.truncate(semicolon);
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    qsizetype start = body.indexOf(delimiter);
    while (start >= 0) {
        start += delimiter.size();
        // Two dashes right after the delimiter mark the end of the body, so no further part can
        // follow.
        if (body.mid(start, 2) == "--")
            return std::nullopt;
        // A missing line break gives -1 + 2 = 1, which the `headStart < 2` test below catches.
        const qsizetype headStart = body.indexOf("\r\n", start) + 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", headStart);
        // The line break before a delimiter belongs to the delimiter, not to the content, so it is
        // part of the search text and stays out of the returned bytes. If the blank line lies
        // beyond `next`, it belongs to a later part and this one has no complete head.
        const qsizetype next = body.indexOf(QByteArray("\r\n" + delimiter), headStart);
        if (headStart < 2 || headEnd < 0 || next < 0 || headEnd > next)
            return std::nullopt;
        FilePart part;
        bool named = false;
        // Splitting at the line feed leaves a carriage return on each line; the trimming removes
        // it.
        for (const QByteArray &line : body.mid(headStart, headEnd - headStart).split('\n')) {
            const QByteArray lower = line.trimmed().toLower();
            if (lower.startsWith("content-disposition:"))
                named = lower.contains(QByteArray("name=\"" + field.toLower() + '"'));
            else if (lower.startsWith("content-type:"))
                part.contentType = line.mid(line.indexOf(':') + 1).trimmed();
        }
        if (named) {
            // The 4 is the length of the blank line's two line breaks. With headEnd 100 and next
            // 150 the content starts at 104 and is 46 bytes long.
            part.bytes = body.mid(headEnd + 4, next - headEnd - 4);
            return part;
        }
        // Steps over the line break onto the delimiter itself, where the top of the loop expects
        // to be.
        start = next + 2;
    }
    return std::nullopt;
}

} // namespace

// Text without a digit falls back to its trimmed lower-case form, so " AB-x " becomes "ab-x",
// while "No 12" becomes "12". Stored keys come from this function, so a change to it would leave
// existing rows with keys that no longer match.
QString CompanyApi::taxKey(const QString &taxNumber)
{
    QString digits;
    for (const QChar c : taxNumber) {
        if (c.isDigit())
            digits += c;
    }
    return digits.isEmpty() ? taxNumber.trimmed().toLower() : digits;
}

CompanyApi::CompanyApi(CloudDatabase &database)
    : m_database(database)
{ }

QString CompanyApi::createCompany(const Json &fields)
{
    const auto taxNumber = optionalText(fields, "tax_number");
    // A blank number is not checked, so many companies can be without one. There is no row to
    // exempt yet, hence the empty id.
    if (taxNumber && !taxNumber->trimmed().isEmpty())
        refuseTakenTaxNumber(*taxNumber, QString());
    const QString id = crypto::uuidV4();
    const QString now = CloudDatabase::nowText();
    SQLite::Statement insert(m_database.db(),
                             "INSERT INTO companies (id, name, phone, address, tax_number, "
                             "logo_url, owner_name, email, city, district, type, currency, "
                             "tax_key, version, created_at, updated_at) "
                             "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,1,?,?)");
    insert.bind(1, id.toStdString());
    // Parameter 1 is the id, 2 to 12 are the eleven fields, 13 is the tax key and 14 and 15 are
    // the two timestamps. The order of Fields must therefore stay that of the column list.
    int index = 2;
    for (const char *field : Fields)
        bindText(insert, index++, optionalText(fields, field));
    // Without a number the key is NULL, and `tax_key = ?` never matches NULL in SQL, so such rows
    // can't conflict.
    bindText(insert,
             index++,
             taxNumber && !taxNumber->trimmed().isEmpty() ? std::optional(taxKey(*taxNumber))
                                                          : std::nullopt);
    insert.bind(index++, now.toStdString());
    insert.bind(index, now.toStdString());
    insert.exec();
    return id;
}

// The JSON keys are the column names, so a column added to the query reaches clients under its own
// name. Integers stay numbers, which patch() relies on when it reads `version`. The tax key is not
// selected and so stays internal.
Json CompanyApi::record(const QString &companyId)
{
    SQLite::Statement query(m_database.db(),
                            "SELECT id, name, phone, address, tax_number, logo_url, owner_name, "
                            "email, city, district, type, currency, updated_at, version "
                            "FROM companies WHERE id = ?");
    query.bind(1, companyId.toStdString());
    if (!query.executeStep())
        throw ApiError(404, "COMPANY_NOT_FOUND", "Şirket bulunamadı.");
    Json company = Json::object();
    for (int i = 0; i < query.getColumnCount(); ++i) {
        const SQLite::Column column = query.getColumn(i);
        if (column.isNull())
            company[column.getName()] = nullptr;
        else if (column.isInteger())
            company[column.getName()] = column.getInt64();
        else
            company[column.getName()] = column.getString();
    }
    return company;
}

HttpResponse CompanyApi::get(const RequestContext &context)
{
    return HttpResponse::json(200, record(context.caller().companyId));
}

HttpResponse CompanyApi::patch(const RequestContext &context)
{
    const QString companyId = context.caller().companyId;
    const Json &body = context.body;
    if (!body.contains("expected_version") || !body["expected_version"].is_number_integer())
        throw ApiError(400, "VALIDATION_ERROR", "'expected_version' alanı tam sayı olmalıdır.");
    // The version check and the update must see the same row. Any throw before the commit rolls
    // the transaction back.
    SQLite::Transaction transaction(m_database.db());
    Json current = record(companyId);
    const std::int64_t version = current["version"].get<std::int64_t>();
    // `force` is accepted but never lets a stale version through: the client refetches on 409.
    if (body["expected_version"].get<std::int64_t>() != version)
        throw ApiError(409,
                       "VERSION_CONFLICT",
                       "Şirket bilgileri başka bir cihazda değiştirildi.",
                       Json { { "current_version", version } });
    // Collects real differences only. Sending back the stored values leaves `changed` empty, so
    // version 4 stays 4 and `updated_at` is untouched; any number of changed fields raises it
    // once, to 5.
    Json changed = Json::object();
    for (const char *field : Fields) {
        // A null leaves the stored value as it is; an empty text clears it.
        const auto value = optionalText(body, field);
        if (!value)
            continue;
        if (std::string_view(field) == "name" && value->trimmed().isEmpty())
            throw ApiError(400, "VALIDATION_ERROR", "Şirket adı boş olamaz.");
        if (current[field] != Json(*value))
            changed[field] = *value;
    }
    // The company's own row is exempt, so it can rewrite "123 456 7890" as "1234567890" although
    // both have the same key.
    if (changed.contains("tax_number") && !changed["tax_number"].get<QString>().trimmed().isEmpty())
        refuseTakenTaxNumber(changed["tax_number"].get<QString>(), companyId);
    if (!changed.empty()) {
        // The names joined into the SQL come from Fields, since `changed` is filled from that
        // list; values go through placeholders.
        std::string sql = "UPDATE companies SET version = version + 1, updated_at = ?";
        for (const auto &[field, value] : changed.items())
            sql += ", " + field + " = ?";
        if (changed.contains("tax_number"))
            sql += ", tax_key = ?";
        sql += " WHERE id = ?";
        SQLite::Statement update(m_database.db(), sql);
        // Must follow the order in which the SQL was built, so `changed` may not be altered in
        // between. For a new name and tax number: 1 is the time, 2 the name, 3 the number, 4 the
        // key, 5 the id.
        int index = 1;
        update.bind(index++, CloudDatabase::nowText().toStdString());
        for (const auto &[field, value] : changed.items())
            update.bind(index++, value.get<std::string>());
        // The key changes with the number, and clearing the number sets it to NULL, which frees it
        // for another company.
        if (changed.contains("tax_number")) {
            const QString taxNumber = changed["tax_number"].get<QString>();
            bindText(update,
                     index++,
                     taxNumber.trimmed().isEmpty() ? std::nullopt
                                                   : std::optional(taxKey(taxNumber)));
        }
        update.bind(index, companyId.toStdString());
        update.exec();
    }
    transaction.commit();
    return HttpResponse::json(200, record(companyId));
}

// Compares keys, not the text as typed. Callers leave out blank numbers first.
void CompanyApi::refuseTakenTaxNumber(const QString &taxNumber, const QString &exceptCompanyId)
{
    SQLite::Statement query(m_database.db(),
                            "SELECT 1 FROM companies WHERE tax_key = ? AND id <> ?");
    query.bind(1, taxKey(taxNumber).toStdString());
    query.bind(2, exceptCompanyId.toStdString());
    if (query.executeStep())
        throw ApiError(
                409, "TAX_NUMBER_CONFLICT", "Bu vergi numarası başka bir işletmeye kayıtlı.");
}

HttpResponse CompanyApi::uploadLogo(const RequestContext &context)
{
    const auto part
            = multipartField(context.request.header("Content-Type"), context.request.body, "logo");
    // A missing part and an empty file get the same answer.
    if (!part || part->bytes.isEmpty())
        throw ApiError(400, "LOGO_MISSING", "Logo dosyası bulunamadı.");
    if (part->bytes.size() > MaxLogoBytes)
        throw ApiError(413, "LOGO_TOO_LARGE", "Logo en fazla 5 MB olabilir.");
    const QString id = crypto::uuidV4();
    SQLite::Statement insert(m_database.db(),
                             "INSERT INTO logos (id, company_id, content_type, bytes, created_at) "
                             "VALUES (?,?,?,?,?)");
    insert.bind(1, id.toStdString());
    insert.bind(2, context.caller().companyId.toStdString());
    insert.bind(3,
                part->contentType.isEmpty() ? std::string("image/png")
                                            : part->contentType.toStdString());
    // The size check above keeps the length well within an int.
    insert.bind(4, part->bytes.constData(), int(part->bytes.size()));
    insert.bind(5, CloudDatabase::nowText().toStdString());
    insert.exec();
    // The address ends in the id that logo() looks up. The company row is not changed here; its
    // `logo_url` takes this address when a PATCH sends it.
    const QString url = context.origin + QStringLiteral("/api/v1/company/logo/") + id;
    return HttpResponse::json(200,
                              Json { { "id", id.toStdString() },
                                     { "display_url", url.toStdString() },
                                     { "logo_url", url.toStdString() } });
}

HttpResponse CompanyApi::logo(const QString &logoId)
{
    SQLite::Statement query(m_database.db(), "SELECT content_type, bytes FROM logos WHERE id = ?");
    query.bind(1, logoId.toStdString());
    if (!query.executeStep())
        throw ApiError(404, "NOT_FOUND", "Logo bulunamadı.");
    HttpResponse response;
    response.setHeader("Content-Type", QByteArray::fromStdString(query.getColumn(0).getString()));
    const SQLite::Column bytes = query.getColumn(1);
    // The blob pointer belongs to the statement and dies with it, so the bytes are copied into the
    // response.
    response.body = QByteArray(static_cast<const char *>(bytes.getBlob()), bytes.getBytes());
    return response;
}

} // namespace korvane::cloud_double
