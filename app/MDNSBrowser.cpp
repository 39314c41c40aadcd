// Discovery for the main window: browses "_quillnet._tcp." and hands each resolved unit and each unit that
// goes away to the owner.
#include "app/MDNSBrowser.h"

#include "app/MainFrame.h"
#include "linux/Rendezvous.h"

MDNSBrowser::MDNSBrowser(MainFrame* owner) : owner(owner) {}

MDNSBrowser::~MDNSBrowser()
{
    // Browsing would outlive the window only to hand its reports to a destroyed owner.
    RendezvousShutdown();
}

bool MDNSBrowser::Start()
{
    // Its diagnostics go to standard error; the window works without discovery, and tells the user once.
    long status =
        RendezvousBrowse("_quillnet._tcp.", OnServiceFound, OnServiceRemoved, OnServiceResolved, this);
    browsing = status == 0;
    failureText = browsing ? wxString() : wxString::FromUTF8(RendezvousErrorText(status));
    return true;
}

void MDNSBrowser::Stop()
{
    // Browsing lasts as long as the process.
}

void MDNSBrowser::OnServiceFound(const char* name, const char* type, const char* domain, void* context)
{
    RendezvousResolveService(name, type, domain, context);
}

void MDNSBrowser::OnServiceResolved(void*, const char* name, uint32_t address, const char*, void* context)
{
    auto* browser = static_cast<MDNSBrowser*>(context);
    browser->owner->AddNadrixList(wxString::FromUTF8(name), address);
}

void MDNSBrowser::OnServiceRemoved(const char* name, void* context)
{
    auto* browser = static_cast<MDNSBrowser*>(context);
    browser->owner->RemoveNadrix(wxString::FromUTF8(name));
}
