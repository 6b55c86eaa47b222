#pragma once

#include "infrastructure/sync_v4/sync_pull_change_dto.h"
#include "platform/json/json.h"

#include <vector>

namespace korvane {

// The first full download: the company's records as changes, and the cursor to pull from
// afterwards. Unlike a pull page it refuses malformed entries rather than skipping them, since
// a bootstrap with holes would leave records missing for good.
struct SyncBootstrapResponseDto
{
    std::vector<SyncPullChangeDto> changes;
    qint64 nextCursor = 0;

    // A missing `next_cursor` gives 0. Throws SyncFormatError "Sync bootstrap changes must be a
    // list." or "Sync bootstrap change must be an object." for a malformed answer.
    static SyncBootstrapResponseDto fromJson(const Json &answer);
};

} // namespace korvane
