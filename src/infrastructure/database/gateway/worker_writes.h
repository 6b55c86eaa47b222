#pragma once

#include "infrastructure/database/gateway/database_exceptions.h"
#include "infrastructure/database/gateway/local_database.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <type_traits>

namespace korvane::worker_writes {

// Long writes made on a worker's own connection to a file whose main connection is the GUI
// thread's (a catalogue import, a pulled sync page): they give way to the counter's writes
// instead of holding them until they end.

// How long a worker's connection waits for the GUI thread's short writes; waiting costs the
// counter nothing.
constexpr int kBusyTimeoutMs = 10'000;
// How often a run gives way before it holds the file to its end: each time, what it wrote so far
// is rolled back and written again.
constexpr int kMaxGiveWays = 8;
// How long the counter's writes must have stayed away before a run that gave way starts again: a
// sale's own writes come one right after the other.
constexpr auto kQuietBeforeRestart = std::chrono::milliseconds(20);

// Opens a file that stands (the GUI thread's opening creates and upgrades it) for a worker. The
// GUI thread's connection records the log's generation and checkpoints after its commits; this
// one checkpoints only where its owner asks, never by itself after a commit or when it closes.
LocalDatabase::Opener connectionOpener();

// Throws TransactionGaveWayException when a write of the file's main connection is under way; the
// open transaction then rolls back and the file is that write's at once.
class GiveWay
{
public:
    explicit GiveWay(const std::atomic<int> *writes)
        : m_writes(writes)
    { }
    void point() const
    {
        if (m_writes && m_writes->load(std::memory_order_relaxed) > 0)
            throw TransactionGaveWayException();
    }

private:
    const std::atomic<int> *m_writes;
};

// Until no write of the main connection has been under way for kQuietBeforeRestart.
void waitForQuiet(const std::atomic<int> &writes);

// Runs `body(const GiveWay &)`, which writes in one transaction, again after each time it gave way
// to `writes` (the main connection's writes under way), at most kMaxGiveWays times; then once to
// its end. Without `writes` it never gives way.
template<typename Body>
auto runGivingWay(const std::shared_ptr<const std::atomic<int>> &writes, Body &&body)
        -> std::invoke_result_t<Body &, const GiveWay &>
{
    for (int gaveWay = 0;; ++gaveWay) {
        const bool mayGiveWay = writes && gaveWay < kMaxGiveWays;
        try {
            return body(GiveWay(mayGiveWay ? writes.get() : nullptr));
        } catch (const TransactionGaveWayException &) {
            waitForQuiet(*writes);
        }
    }
}

} // namespace korvane::worker_writes
