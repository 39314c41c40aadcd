// Shared pieces of the unit link's tests: a fake unit on a free loopback address per test, running the event
// loop for a while, and UTF-8 conversions.
#pragma once

#include "support/FakeUnit.h"
#include "unitlink/NadrixXMLRPCLimits.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/string.h>
#include <chrono>
#include <functional>
#include <string>

// Nothing listens here: a connection is refused at once.
constexpr const char* UnreachableHost = "127.0.10.250";

inline std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

inline wxString FromUtf8(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

// Dispatches events (timers, sockets, and events queued from other threads, as the GUI loop does) until
// `done` says so or `maxMs` has passed; false on the latter.
inline bool RunEventLoopUntil(const std::function<bool()>& done, int maxMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        wxEventLoopBase::GetActive()->DispatchTimeout(20);
        wxTheApp->ProcessPendingEvents();
    }
    return true;
}

inline void RunEventLoopFor(int ms)
{
    RunEventLoopUntil([] { return false; }, ms);
}

// Restores the client's waits after a test changed them.
class LimitsScope
{
public:
    LimitsScope() : saved(GetNadrixXMLRPCLimits()) {}
    ~LimitsScope() { GetNadrixXMLRPCLimits() = saved; }

private:
    NadrixXMLRPCLimits saved;
};

// A test with its own fake unit, started on a loopback address that no parallel test holds.
class FakeUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(unit.StartOnFreeAddress("127.0.10.", 1, 200, false, &error)) << error;
        host = FromUtf8(unit.Address());
    }

    FakeUnit unit{""};
    wxString host;
};
