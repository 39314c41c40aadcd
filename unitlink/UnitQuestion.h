// One unit asked for its version and model on a thread of its own, so that a unit that answers slowly or not
// at all holds up no other unit and no command of the user's. The question starts when the object is made;
// the GUI thread reads the answer once Finished() says it is in. Cancel() (and the destructor) end the
// question at once: the connection is closed and no answer comes.
#pragma once

#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class UnitQuestion
{
public:
    // Asks `host` with Nadrix::GetVersionInfo. `version` and `info` are the texts that the answer is written
    // over (an answer that carries fewer values leaves them as they are). `answered` runs on the question's
    // thread once the answer is in, whatever it is; a cancelled question does not call it.
    UnitQuestion(const wxString& host, const wxString& version, const wxString& info,
                 std::function<void()> answered);
    ~UnitQuestion();
    UnitQuestion(const UnitQuestion&) = delete;
    // The name each question's thread bears (so that they can be told apart in a debugger or `top -H`).
    static constexpr const char* ThreadName = "unit question";
    UnitQuestion& operator=(const UnitQuestion&) = delete;

    const wxString& Host() const { return host; }
    // When the question was asked; the owner judges from it how long the unit has left it unanswered.
    std::chrono::steady_clock::time_point Started() const { return started; }
    bool Finished() const { return finished; }
    void Cancel();

    // Valid once Finished().
    const wxString& Version() const { return version; }
    const wxString& Info() const { return info; }
    // Why the question failed (the client's error text); empty when it was answered or never asked.
    const wxString& Error() const { return error; }

private:
    class Thread;
    void Ask(const wxString& askedHost);

    // Written before the thread starts (host) or by the thread until `finished` is set (version, info,
    // error); read by the owner's thread only after that.
    const wxString host;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    wxString version;
    wxString info;
    wxString error;
    std::function<void()> answered;
    int cancelPipe[2] = {-1, -1};
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};
    // A thread of wx's own: wx keeps things for each thread that uses it (the texts its translation lookup
    // hands out, which every call's error texts go through), and frees them only when one of its own threads
    // ends. On any other thread they would stay behind, some kilobytes for every question asked.
    std::unique_ptr<Thread> worker;
};
