// Finds units announced by DNS-SD ("_quillnet._tcp") and reports each resolved unit (name, IPv4 address in
// host byte order) and each unit that goes away (name) to the main window.
#pragma once

#include <wx/string.h>
#include <cstdint>

class MainFrame;

class MDNSBrowser
{
public:
    explicit MDNSBrowser(MainFrame* owner);
    virtual ~MDNSBrowser();
    virtual bool Start();
    virtual void Stop();
    // Whether browsing started; when it did not, why (a text for the user).
    bool IsBrowsing() const { return browsing; }
    const wxString& FailureText() const { return failureText; }

    static void OnServiceFound(const char* name, const char* type, const char* domain, void* context);
    static void OnServiceResolved(void* service, const char* name, uint32_t address, const char* textRecord,
                                  void* context);
    static void OnServiceRemoved(const char* name, void* context);

private:
    MainFrame* owner;
    bool browsing = false;
    wxString failureText;
};
