// Helpers of the tests that show a unit's drive from the main window: the texts drive sharing shows the user,
// and a ping that never answers.
#pragma once

#include "AppTestSupport.h"

#include "linux/DiskSharing.h"

#include <wx/ffile.h>

#include <sys/stat.h>

#include <vector>

namespace apptest
{

// The texts that drive sharing shows the user while this lives, each answered with OK; the way it shows them
// comes back afterwards, however the test ends.
struct DriveMessages
{
    DriveMessages() : saved(DiskSharing::showMessage)
    {
        DiskSharing::showMessage = [this](const wxString& text, const wxString&, long)
        {
            texts.push_back(text);
            return wxOK;
        };
    }
    ~DriveMessages() { DiskSharing::showMessage = saved; }
    DriveMessages(const DriveMessages&) = delete;
    DriveMessages& operator=(const DriveMessages&) = delete;

    std::vector<wxString> texts;

private:
    DiskSharing::MessageFunction saved;
};

// While this lives, "ping" on PATH never answers (and no packet leaves the program): the unit is unreachable.
class SilentPing
{
public:
    SilentPing()
    {
        wxFFile(bin.Path() + "/ping", "w").Write("#!/bin/sh\nexit 1\n");
        chmod((bin.Path() + "/ping").utf8_str(), 0755);
        wxGetEnv("PATH", &savedPath);
        wxSetEnv("PATH", bin.Path() + ":" + savedPath);
    }
    ~SilentPing() { wxSetEnv("PATH", savedPath); }
    SilentPing(const SilentPing&) = delete;
    SilentPing& operator=(const SilentPing&) = delete;

private:
    TempFolder bin;
    wxString savedPath;
};

} // namespace apptest
