#pragma once

#include <sqlite3.h>

#include <QThread>

#include <mutex>
#include <string>
#include <vector>

namespace korvane::test {

// The statements SQLite runs on every connection opened while it lives, whoever opens them, with
// whether each ran on the thread that made the trace. One at a time.
class EveryConnectionTrace
{
public:
    struct Ran
    {
        std::string sql;
        bool onMakersThread;
    };

    EveryConnectionTrace()
        : m_maker(QThread::currentThread())
    {
        std::lock_guard lock(mutex());
        current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&EveryConnectionTrace::attach));
    }
    ~EveryConnectionTrace()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&EveryConnectionTrace::attach));
        std::lock_guard lock(mutex());
        current() = nullptr;
    }
    EveryConnectionTrace(const EveryConnectionTrace &) = delete;
    EveryConnectionTrace &operator=(const EveryConnectionTrace &) = delete;

    std::vector<Ran> ran(const std::string &sql) const
    {
        std::lock_guard lock(mutex());
        std::vector<Ran> found;
        for (const Ran &r : m_ran) {
            if (r.sql == sql)
                found.push_back(r);
        }
        return found;
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static EveryConnectionTrace *&current()
    {
        static EveryConnectionTrace *trace = nullptr;
        return trace;
    }
    static int attach(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        // A connection outliving the trace keeps the callback, which then finds no trace.
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &EveryConnectionTrace::record, nullptr);
        return SQLITE_OK;
    }
    static int record(unsigned, void *, void *, void *sql)
    {
        std::lock_guard lock(mutex());
        if (EveryConnectionTrace *trace = current())
            trace->m_ran.push_back(
                    { static_cast<const char *>(sql), QThread::currentThread() == trace->m_maker });
        return 0;
    }

    QThread *m_maker;
    std::vector<Ran> m_ran;
};

} // namespace korvane::test
