// One running program per user: the first start holds a lock in the user's private runtime folder and listens
// on a Unix socket beside it; a later start finds the lock, hands its command-line unit to the running
// program over the socket (which brings its window to the front) and ends. Only a peer of the same user is
// heard.
#pragma once

#include <wx/string.h>

#include <functional>
#include <memory>

class wxSingleInstanceChecker;

class SingleInstance
{
public:
    // Called in the running program for each later start, with that start's unit (empty without one).
    using RequestHandler = std::function<void(const wxString& unit)>;

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this is the only running program (or no private folder could be made, so that starting
    // cannot be refused); it then answers later starts through handler.
    bool Claim(RequestHandler handler);

    // Hands unit to the running program; true when it answered.
    bool HandOver(const wxString& unit);

    // The private folder that holds the lock and the socket: "nadrixremote" in $XDG_RUNTIME_DIR, else in the
    // user's cache folder; made with mode 0700 and refused when another user owns it or others may enter it.
    // Empty when it cannot be made so.
    static wxString PrivateFolder();

    struct Listener;

private:
    std::unique_ptr<wxSingleInstanceChecker> checker;
    std::unique_ptr<Listener> listener;
    wxString folder;
};
