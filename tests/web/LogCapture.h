// Collects what the code under test writes to wx's log while the object lives.
#pragma once

#include <ostream>
#include <vector>
#include <wx/log.h>
#include <wx/string.h>

// Lets GoogleTest print a wxString as text in its failure messages.
inline void PrintTo(const wxString& text, std::ostream* out)
{
    *out << '"' << text.utf8_str().data() << '"';
}

class LogCapture : public wxLog
{
public:
    LogCapture() { previous = wxLog::SetActiveTarget(this); }
    ~LogCapture() override { wxLog::SetActiveTarget(previous); }

    std::vector<wxString> errors;
    std::vector<wxString> all;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        all.push_back(msg);
        if (level == wxLOG_Error)
            errors.push_back(msg);
    }

private:
    wxLog* previous = nullptr;
};
