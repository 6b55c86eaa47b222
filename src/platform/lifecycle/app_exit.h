#pragma once

#include <memory>
#include <vector>

namespace korvane {

// Ends the program. The self-update hands the machine to its installer and then leaves; tests
// put a recorder in its place so they live on to look at what was left behind.
class AppExit
{
public:
    virtual ~AppExit() = default;

    // Ends the event loop with `code` after `delayMs` (at once for 0).
    virtual void exit(int code, int delayMs) = 0;

    // QCoreApplication's exit.
    static std::shared_ptr<AppExit> system();
};

// Remembers every request to end and ends nothing.
class RecordingAppExit final : public AppExit
{
public:
    struct Request
    {
        int code = 0;
        int delayMs = 0;
    };

    void exit(int code, int delayMs) override { m_requests.push_back({ code, delayMs }); }
    bool requested() const { return !m_requests.empty(); }
    const std::vector<Request> &requests() const { return m_requests; }

private:
    std::vector<Request> m_requests;
};

} // namespace korvane
