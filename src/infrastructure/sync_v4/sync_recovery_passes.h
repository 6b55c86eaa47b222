#pragma once

namespace korvane {

class DbGateway;
class Preferences;

// The passes every sync cycle runs before its push, so that nothing written locally stays
// unsent: three once per installation (remembered in preferences) for records written before
// the outbox existed or that older versions failed to queue, and one in every cycle. A failing
// pass fails the cycle; its transaction leaves no partial outbox rows.
//
// Refused rows stay refused: the every-cycle pass gives a REJECTED row back to the push until
// its fifth refusal, then it is a dead letter; a CONFLICT row waits for the user unless its
// record has been synchronised or deleted meanwhile. A record that has any outbox row left is
// never queued again, so a record refused for good does not grow the outbox every cycle.
namespace SyncRecoveryPasses {

void snapshotPreV4DataOnce(DbGateway &db, Preferences &prefs);
void recoverUnsyncedImportedProductsOnce(DbGateway &db, Preferences &prefs);
void reconcileAllOrdersStatusCatchUpOnce(DbGateway &db, Preferences &prefs);
// One transaction, run again as a whole on a lock error.
void recoverUnsyncedAndRejectedEntities(DbGateway &db);

// The four in the cycle's order.
void runAll(DbGateway &db, Preferences &prefs);

} // namespace SyncRecoveryPasses

} // namespace korvane
