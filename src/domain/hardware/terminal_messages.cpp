/*
 * Builds the JSON requests for payment terminals and turns replies into the adapters' result
 * types. Raw text goes through parseReplyObject() first, and the resulting object then goes to one
 * of the two readers. Texts that are missing or null take a fallback, while a text field of
 * another type throws TerminalReplyError.
 */
#include "domain/hardware/terminal_messages.h"

#include <cmath>
#include <optional>

namespace korvane::terminal_messages {

namespace {

// A string or null when present; anything else is a reply the terminal should not send.
std::optional<QString> terminalReplyText(const Json &reply, const char *key)
{
    const auto found = reply.find(key);
    if (found == reply.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw TerminalReplyError(QStringLiteral("\"%1\" alanı metin değil").arg(QLatin1String(key)));
    return found->get<QString>();
}

bool terminalReplyFlag(const Json &reply, const char *key)
{
    const auto found = reply.find(key);
    // More lenient than the text fields: a missing flag, a 1 or the text "true" counts as false
    // and does not throw.
    return found != reply.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

Json capabilitiesRequest(const QString &vendor, const QString &protocol)
{
    Json request = Json::object();
    request["operation"] = "capabilities";
    request["vendor"] = vendor;
    request["protocol"] = protocol;
    return request;
}

qint64 amountMinor(double amount)
{
    // Rounding matters because decimal amounts are inexact in binary: 19.99 * 100.0 lands just
    // below 1999, and plain truncation would charge 1998.
    return std::llround(amount * 100.0);
}

Json saleRequest(const PaymentRequest &request,
                 const QString &vendor,
                 const QString &protocol,
                 bool withLiraAmount)
{
    Json message = Json::object();
    message["operation"] = "sale";
    message["transactionId"] = request.transactionId;
    message["idempotencyKey"] = request.idempotencyKey;
    message["amountMinor"] = amountMinor(request.amount);
    // For 12.5 the message then holds "amountMinor" 1250 and "amount" 12.5; without the flag only
    // the first is sent.
    if (withLiraAmount)
        message["amount"] = request.amount;
    message["currency"] = request.currency;
    message["vendor"] = vendor;
    message["protocol"] = protocol;
    return message;
}

TerminalPaymentResult readSaleReply(const Json &reply, const QString &requestTransactionId)
{
    // Tested here too, so the reader does not depend on its argument having come from
    // parseReplyObject().
    if (!reply.is_object())
        throw TerminalReplyError(QStringLiteral("yanıt bir JSON nesnesi değil"));
    TerminalPaymentResult result;
    result.decision = terminalDecisionFromText(terminalReplyText(reply, "decision").value_or(QString()));
    // Left empty when absent; the TCP adapter's sale() relies on that to refuse an approval
    // without a code.
    result.authorizationCode = terminalReplyText(reply, "authorizationCode").value_or(QString());
    result.terminalTransactionId
            = terminalReplyText(reply, "transactionId").value_or(requestTransactionId);
    terminalReplyText(reply, "errorCode"); // read for its type only
    result.errorMessage = terminalReplyText(reply, "errorMessage").value_or(QString());
    return result;
}

TerminalCapabilities readCapabilitiesReply(const Json &reply, const QString &adapterVendor)
{
    if (!reply.is_object())
        throw TerminalReplyError(QStringLiteral("yanıt bir JSON nesnesi değil"));
    TerminalCapabilities capabilities;
    capabilities.vendor = terminalReplyText(reply, "vendor").value_or(adapterVendor);
    capabilities.model = terminalReplyText(reply, "model").value_or(QString());
    // The value is dropped, but the call still throws if "protocol" is present and neither a text
    // nor null.
    terminalReplyText(reply, "protocol");
    capabilities.paired = terminalReplyFlag(reply, "paired");
    capabilities.saleSupported = terminalReplyFlag(reply, "saleSupported");
    return capabilities;
}

Json parseReplyObject(const QByteArray &text)
{
    std::optional<Json> parsed = json::parse(text);
    // Text that is not JSON and JSON of another kind, such as [1], end in the same error.
    if (!parsed || !parsed->is_object())
        throw TerminalReplyError(QStringLiteral("yanıt bir JSON nesnesi değil"));
    return std::move(*parsed);
}

} // namespace korvane::terminal_messages
