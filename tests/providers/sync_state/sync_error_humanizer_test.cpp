/*
 * Checks how synchronisation failures become the short texts a user sees. Plain texts go straight
 * through humanize, while exceptions first pass through describe, which yields a kind and a text
 * that humanize then turns into the shown message. The last test takes its failure from a real
 * refused connection, so the mapping is also tried on wording that the platform produces.
 */
#include "infrastructure/network/api_client.h"
#include "infrastructure/network/api_exception.h"
#include "platform/errors/app_error.h"
#include "providers/sync/sync_error_humanizer.h"
#include "support/await_task.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace korvane {
namespace {

namespace H = SyncErrorHumanizer;

// Order and word boundaries decide the result. Network phrases are tried before the session ones,
// and 401 counts only as a number of its own, so "HTTP 401" means a session problem while "1401"
// and "4015AB" pass through unchanged. Text that matches nothing is shown as it is, and blank text
// gets the unknown message.
TEST(SyncErrorHumanizer, MapsTextsByTheirFirstMatchingPhrase)
{
    const struct
    {
        const char *text;
        QString shown;
    } cases[] = {
        { "ClientException: Failed host lookup: 'api.example.com'", H::kNetworkText },
        { "SocketException: Connection refused (OS Error: Connection refused, errno = 111)",
          H::kNetworkText },
        { "Connection timed out", H::kNetworkText },
        { "OS Error: No address associated with hostname", H::kNetworkText },
        { "ApiException: Unauthorized (Status: 401)", H::kSessionText },
        { "HTTP 401", H::kSessionText },
        // A number that merely contains 401 is no expired session.
        { "1401 kayıt bekliyor", "1401 kayıt bekliyor" },
        { "ERR-4015AB", "ERR-4015AB" },
        { "3 kayıt başka bir aygıttaki daha yeni değişiklikle çakıştı.",
          "3 kayıt başka bir aygıttaki daha yeni değişiklikle çakıştı." },
        { "Sync conflict on product p-1", H::kConflictText },
        // The network phrases win over a 401 further on.
        { "connection refused after 401", H::kNetworkText },
        { "   ", H::kUnknownText },
        { "", H::kUnknownText },
    };
    // The table holds UTF-8 bytes with Turkish letters, so they are decoded explicitly before the
    // comparison.
    for (const auto &c : cases)
        EXPECT_EQ(H::humanize(QString::fromUtf8(c.text)), c.shown) << c.text;
}

// make_exception_ptr stores the static type of its argument, here ApiException, so a handler for
// that type can catch it again.
std::exception_ptr syncHumanizerTestError(const ApiException &e)
{
    return std::make_exception_ptr(e);
}

// Status decides first for client errors: 500 and 502 count as network, 403 as session, and 400
// stays other with its status in the text. Other exceptions are judged by their text, so a
// runtime_error saying "Connection refused" is network too, while "disk I/O error" is shown
// unchanged.
TEST(SyncErrorHumanizer, ClassifiesTheClientsFailuresByKind)
{
    const struct
    {
        std::exception_ptr error;
        SyncFailureKind kind;
        QString shown;
    } cases[] = {
        { syncHumanizerTestError(ApiException::networkError(QStringLiteral("Host xyz not found"))),
          SyncFailureKind::network, H::kNetworkText },
        { syncHumanizerTestError(ApiException::timeout()), SyncFailureKind::network,
          H::kNetworkText },
        { syncHumanizerTestError(ApiException(QStringLiteral("Internal Server Error"), 500)),
          SyncFailureKind::network, H::kNetworkText },
        { syncHumanizerTestError(ApiException(QStringLiteral("Bad Gateway"), 502)),
          SyncFailureKind::network, H::kNetworkText },
        { syncHumanizerTestError(ApiException::sessionExpired()), SyncFailureKind::session,
          H::kSessionText },
        { syncHumanizerTestError(ApiException(QStringLiteral("Forbidden"), 403)),
          SyncFailureKind::session, H::kSessionText },
        { syncHumanizerTestError(ApiException(QStringLiteral("Geçersiz istek"), 400)),
          SyncFailureKind::other, QStringLiteral("ApiException: Geçersiz istek (Status: 400)") },
        { std::make_exception_ptr(std::runtime_error("disk I/O error")), SyncFailureKind::other,
          QStringLiteral("disk I/O error") },
        { std::make_exception_ptr(StateError(QStringLiteral("active_device_activation_required"))),
          SyncFailureKind::session, H::kSessionText },
        { std::make_exception_ptr(std::runtime_error("Connection refused")),
          SyncFailureKind::network, H::kNetworkText },
    };
    for (const auto &c : cases) {
        const SyncFailure failure = H::describe(c.error);
        // The failure's text is printed on a mismatch because the table rows have no names.
        EXPECT_EQ(failure.kind, c.kind) << failure.text.toStdString();
        EXPECT_EQ(H::humanize(failure), c.shown) << failure.text.toStdString();
    }
}

TEST(SyncErrorHumanizer, ARefusedConnectionReadsAsUnreachable)
{
    // A port that was just free and now has nobody listening: the platform's own refusal.
    QTcpServer probe;
    // With no port given the system picks a free one. It has to be read before close, after which
    // the probe no longer reports it.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    ApiClient api(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
    // Holding the exception by pointer keeps it alive after the handler ends, and it is the form
    // describe accepts.
    std::exception_ptr caught;
    try {
        test::awaitTask(api.get(QStringLiteral("/company")));
    } catch (...) {
        caught = std::current_exception();
    }
    // Stops here if the request did not fail, since describe would otherwise be given a null
    // pointer.
    ASSERT_TRUE(caught);
    const SyncFailure failure = H::describe(caught);
    EXPECT_EQ(failure.kind, SyncFailureKind::network) << failure.text.toStdString();
    EXPECT_EQ(H::humanize(failure), H::kNetworkText);
}

} // namespace
} // namespace korvane
