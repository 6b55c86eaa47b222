#pragma once

#include "domain/hardware/payment_terminal_adapter.h"
#include "platform/errors/app_error.h"
#include "platform/json/json.h"

#include <QString>

namespace korvane {

// A terminal's reply that cannot be read: not a JSON object, or a field of the wrong type. The
// adapter wraps it into its own failure code.
class TerminalReplyError : public AppError
{
public:
    using AppError::AppError;
};

// The messages both terminal transports carry; their keys and their order are the terminal's
// protocol, so they are built in one place.
namespace terminal_messages {

Json capabilitiesRequest(const QString &vendor, const QString &protocol);

// The bridge's sale request; `withLiraAmount` adds "amount" in lira after "amountMinor", as the
// serial terminal expects.
Json saleRequest(const PaymentRequest &request,
                 const QString &vendor,
                 const QString &protocol,
                 bool withLiraAmount);

// The amount in kuruş, rounded half away from zero.
qint64 amountMinor(double amount);

// Reads a sale reply; the transaction id falls back to the request's. Throws TerminalReplyError.
TerminalPaymentResult readSaleReply(const Json &reply, const QString &requestTransactionId);
// Reads a capabilities reply; the vendor falls back to the adapter's. Throws TerminalReplyError.
TerminalCapabilities readCapabilitiesReply(const Json &reply, const QString &adapterVendor);

// Parses one reply's text as a JSON object. Throws TerminalReplyError.
Json parseReplyObject(const QByteArray &text);

} // namespace terminal_messages
} // namespace korvane
