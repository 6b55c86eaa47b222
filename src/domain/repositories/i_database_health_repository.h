#pragma once

namespace korvane {

// The store of the database's health, beside the start-up diagnostics and their repair. It has
// no operation yet: the ledger invariant check's provider watches it so that both are rebuilt
// with the gateway.
class IDatabaseHealthRepository
{
public:
    virtual ~IDatabaseHealthRepository() = default;
};

} // namespace korvane
