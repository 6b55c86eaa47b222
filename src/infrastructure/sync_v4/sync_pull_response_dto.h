#pragma once

#include "infrastructure/sync_v4/sync_pull_change_dto.h"
#include "platform/json/json.h"

#include <vector>

namespace korvane {

// One page of the pull: the changes after the request's cursor, in server order, and the cursor
// to store once they are applied. Entries that are not objects are skipped.
struct SyncPullResponseDto
{
    std::vector<SyncPullChangeDto> changes;
    qint64 nextCursor = 0;

    // A missing `next_cursor` keeps `requestCursor`. Throws SyncFormatError for an answer that is
    // not an object, `changes` that is not a list, or a bad cursor.
    static SyncPullResponseDto fromJson(const Json &answer, qint64 requestCursor);
};

} // namespace korvane
