/*
 * Plays a complete sync between two devices without the app's own sync cycle. The first device
 * writes to the fixture's database, which fills the outbox; pushFirstDevice sends those rows to
 * the cloud process and books the acknowledgements, and pullSecondDevice reads the resulting
 * changes as the other device would see them. The second device has no database here: the parsed
 * pull page is all there is of it, and the caller carries the cursor from one pull to the next.
 */
#pragma once

#include "infrastructure/database/database_fixture.h"
#include "infrastructure/network/api_client.h"
#include "infrastructure/sync_v4/sync_outbox_v4.h"
#include "infrastructure/sync_v4/sync_pull_response_dto.h"
#include "infrastructure/sync_v4/sync_push_response_dto.h"
#include "infrastructure/sync_v4/sync_requests.h"
#include "infrastructure/sync_v4/sync_stock_effects.h"
#include "support/await_task.h"
#include "support/cloud_double_process.h"

namespace korvane::test {

// Two workstations of one company against the loopback cloud: the first writes through its
// repositories and pushes its outbox, the second reads the changes from its pull page.
class TwoDeviceSyncTest : public LegacyDatabaseTest
{
protected:
    // The account has to be registered before either client can sign in, and signIn repeats the
    // same e-mail and password. Each client signs in for itself and holds its own token. If the
    // cloud process is not running, the assertion ends the setup before any request is made.
    void SetUp() override
    {
        LegacyDatabaseTest::SetUp();
        ASSERT_TRUE(cloud.isRunning()) << cloud.errorString().toStdString();
        Json body = Json::object();
        body["company_name"] = "Çınar Market";
        body["name"] = "Ayşe Demir";
        body["email"] = "ayse@example.com";
        body["password"] = "Gizli-Parola-1";
        body["phone"] = "05321112233";
        body["tax_number"] = "1111111111";
        body["city"] = "İstanbul";
        body["district"] = "Kadıköy";
        body["address"] = "Moda Cd. 1";
        body["accept_terms"] = true;
        body["accept_privacy"] = true;
        body["accept_kvkk"] = true;
        awaitTask(first->post(QStringLiteral("/auth/register"), body));
        first->setJwtToken(signIn(*first));
        second->setJwtToken(signIn(*second));
    }

    static QString signIn(ApiClient &api)
    {
        Json login = Json::object();
        login["email"] = "ayse@example.com";
        login["password"] = "Gizli-Parola-1";
        const Json session = awaitTask(api.post(QStringLiteral("/auth/login"), login)).json();
        return session["access_token"].get<QString>();
    }

    // One push of the first device's waiting rows, moved by the server's answer as the cycle does.
    // Pushes the first device's outbox batch by batch, as the cycle does: a product goes once
    // the sales and returns that moved it are acknowledged. Answers the last batch's answer, with
    // the refusals of every batch.
    SyncPushResponseDto pushFirstDevice()
    {
        const SyncDbExecutor db(gateway);
        SyncPushResponseDto all;
        // The limit of ten batches keeps a row that stays pending from looping for ever; normally
        // the loop ends at the first empty batch.
        for (int batch = 0; batch < 10; ++batch) {
            const Rows rows = SyncOutboxV4::pendingBatch(db);
            if (rows.empty())
                break;
            std::vector<qint64> ids;
            SyncPushRequest request { .deviceActivationId = QStringLiteral("act-kasa-1"),
                                      .deviceId = kFirstDevice };
            for (const Json &row : rows) {
                ids.push_back(row["id"].get<qint64>());
                request.mutations.push_back(SyncPushRequest::mutationFromOutboxRow(row));
            }
            SyncOutboxV4::markSending(db, ids);
            Json payload = request.toJson();
            const Json answer
                    = awaitTask(first->post(SyncPushRequest::path, std::move(payload))).json();
            const auto response = SyncPushResponseDto::fromJson(answer);
            QStringList acknowledged;
            // An acknowledgement carries just the mutation id, so the row it belongs to is looked
            // up in the batch to get its entity and payload for the stock effects. Rows without an
            // acknowledgement are left as markSending put them.
            for (const auto &ack : response.results) {
                acknowledged << ack.mutationId;
                for (const Json &row : rows)
                    if (row["mutation_id"].get<QString>() == ack.mutationId)
                        SyncStockEffects::acknowledge(db, row["entity_type"].get<QString>(),
                                                      row["entity_id"].get<QString>(),
                                                      ack.revision, row["payload"]);
            }
            SyncOutboxV4::markAcknowledged(db, acknowledged);
            // Results are replaced while conflicts and refusals add up. If a first batch returns
            // two results and one conflict and a second returns one result, the caller sees one
            // result and one conflict.
            all.results = response.results;
            all.conflicts.insert(all.conflicts.end(), response.conflicts.begin(),
                                 response.conflicts.end());
            all.rejected.insert(all.rejected.end(), response.rejected.begin(),
                                response.rejected.end());
        }
        return all;
    }

    // The cursor goes into the request and into the parser of the answer. Nothing is remembered
    // between calls, so the same cursor asks for the same changes again.
    SyncPullResponseDto pullSecondDevice(qint64 cursor)
    {
        const QString path = syncPullPath(cursor, QStringLiteral("act-kasa-2"), kSecondDevice);
        return SyncPullResponseDto::fromJson(awaitTask(second->get(path)).json(), cursor);
    }

    const QString kFirstDevice = QStringLiteral("kasa-1");
    const QString kSecondDevice = QStringLiteral("kasa-2");
    // Stays above the two clients, whose initialisers ask it for its URL.
    CloudDoubleProcess cloud;
    std::shared_ptr<ApiClient> first = std::make_shared<ApiClient>(cloud.baseUrl());
    std::shared_ptr<ApiClient> second = std::make_shared<ApiClient>(cloud.baseUrl());
    // Repositories want a shared pointer, but the gateway belongs to the fixture; the empty
    // deleter keeps the last copy from destroying it. A repository must therefore not outlive the
    // test.
    std::shared_ptr<DbGateway> gatewayRef { &gateway, [](DbGateway *) {
                                           } };
};

} // namespace korvane::test
