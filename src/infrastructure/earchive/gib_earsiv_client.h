#pragma once

#include "domain/models/gib_invoice_record.h"
#include "platform/errors/app_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <QSslError>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace korvane {

// A failed sign-in; its text is "GİB Giriş Hatası: " and the message.
class GibAuthException : public AppError
{
public:
    explicit GibAuthException(QString message);
    const QString &portalMessage() const { return m_portalMessage; }

private:
    QString m_portalMessage;
};

// Any other command the portal refused; its text is "GİB Fatura Hatası: " and the message.
class GibInvoiceException : public AppError
{
public:
    explicit GibInvoiceException(QString message);
    const QString &portalMessage() const { return m_portalMessage; }

private:
    QString m_portalMessage;
};

// The portal did not answer in time or the connection failed; the message is Turkish.
class GibTransportError : public AppError
{
public:
    using AppError::AppError;
};

// Where the two portals are and how long one command may wait.
struct GibPortalSettings
{
    QString productionBaseUrl;
    QString testBaseUrl;
    // Until the answer's status arrives, and the longest silence while its body arrives.
    std::chrono::milliseconds answerTimeout { 30000 };
    std::chrono::milliseconds inactivityTimeout { 30000 };
    // When set, the only authorities a portal's certificate may come from (a peer of our own);
    // empty means the system's.
    QList<QSslCertificate> trustedAuthorities;
};

// The e-Archive portal's command protocol: sign-in with a kept session token, draft upload, the
// SMS code and signing, and the signed document. The token lives in memory only, keyed by the
// credentials that obtained it; the portal (production or test) is fixed for the client's life,
// so a connection test on the test portal never redirects the shop's real invoices.
class GibEArsivClient
{
public:
    static constexpr qint64 kTokenLifeSeconds = 1500;
    static constexpr qint64 kTokenMarginSeconds = 120;

    GibEArsivClient(std::shared_ptr<QNetworkAccessManager> network,
                    GibPortalSettings settings,
                    bool testMode);

    bool testMode() const { return m_testMode; }
    QString baseUrl() const;

    QCoro::Task<QString> login(QString userCode, QString password);
    QCoro::Task<QString> createDraftInvoice(GibInvoiceType type,
                                            QList<GibInvoiceItem> items,
                                            std::optional<QString> note,
                                            QString invoiceUuid,
                                            GibInvoiceRecipient recipient,
                                            double totalVat,
                                            double grandTotal,
                                            double totalWithoutVat,
                                            QString token);
    QCoro::Task<QString> requestSmsCode(QString token);
    QCoro::Task<bool>
    verifySmsCodeAndSignBatch(QStringList invoiceUuids, QString code, QString token);
    QCoro::Task<QString> getInvoiceHtml(QString invoiceUuid, QString token);

    // --- the protocol's pure parts -------------------------------------------------------
    // The invoice object of a draft at `now`.
    static Json invoiceObject(const QList<GibInvoiceItem> &items,
                              const std::optional<QString> &note,
                              const QString &invoiceUuid,
                              const GibInvoiceRecipient &recipient,
                              double totalVat,
                              double grandTotal,
                              double totalWithoutVat,
                              const QDateTime &now);
    static Json lineObject(const GibInvoiceItem &item);
    // aliciAdi, aliciSoyadi, aliciUnvan.
    struct RecipientNames
    {
        QString firstName;
        QString surname;
        QString title;
    };
    static RecipientNames splitRecipient(const GibInvoiceRecipient &recipient);
    static QString unitCode(const QString &unit);
    // Two decimals, halves of the stored value away from zero: "20.00", "-0.13".
    static QString amountText(double value);
    // The form of one command: cmd, callid, pageName, token, jp, each value percent-encoded.
    static QByteArray formBody(const QString &cmd,
                               const QString &callId,
                               const QString &pageName,
                               const QString &token,
                               const Json &jp);
    // A command's request to the portal at `baseUrl`, with the headers the portal's own pages send.
    static QNetworkRequest dispatchRequest(const QString &baseUrl);
    // Whether a draft or a signing answer reports success.
    static bool draftSucceeded(const Json &answer);
    static bool signingSucceeded(const Json &answer);
    // Why a portal's certificate was refused, in the words shown to the user.
    static QString certificateFailure(const QList<QSslError> &errors);

private:
    struct Answer
    {
        int status = 0;
        Json body;
    };
    QCoro::Task<Answer> post(QString cmd, QString pageName, QString token, Json jp);

    std::shared_ptr<QNetworkAccessManager> m_network;
    GibPortalSettings m_settings;
    bool m_testMode = false;
    std::optional<QString> m_token;
    std::optional<QDateTime> m_tokenExpiry;
    QString m_tokenUser;
    QString m_tokenPassword;
};

} // namespace korvane
