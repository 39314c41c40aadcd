// The known units and the information poll that asks each new unit for its version and model once.
#include "unitlink/NadrixDescriptionList.h"

#include "unitlink/NadrixCommands.h"

#include <algorithm>

namespace
{
const int InfoPollMilliseconds = 2040;

// One poll at a time in the whole program: a timer tick during a poll's wait must not start another.
bool s_pollRunning = false;
} // namespace

void NadrixDescriptionList::InfoTimer_t::Notify()
{
    owner->PollInfo();
}

NadrixDescriptionList::NadrixDescriptionList() : infoTimer(this), lock(new wxMutex(wxMUTEX_RECURSIVE)) {}

NadrixDescriptionList::~NadrixDescriptionList()
{
    infoTimer.Stop();
    *alive = false;
    // Destroyed from inside a poll's wait: the poll still holds the lock and will not come back for it.
    if (polling)
        lock->Unlock();
}

unsigned NadrixDescriptionList::Add(const wxString& name, const wxString& address)
{
    wxMutexLocker locker(*lock);
    ++lastUid;
    units.push_back(NadrixDescription(name, address, lastUid));
    return lastUid;
}

NadrixDescription* NadrixDescriptionList::Find(unsigned uid)
{
    wxMutexLocker locker(*lock);
    for (NadrixDescription& unit : units)
        if (unit.uid == uid)
            return &unit;
    return nullptr;
}

unsigned NadrixDescriptionList::FindUidByName(const wxString& name, bool* found)
{
    wxMutexLocker locker(*lock);
    for (const NadrixDescription& unit : units)
        if (unit.name == name)
        {
            if (found)
                *found = true;
            return unit.uid;
        }
    if (found)
        *found = false;
    return 0;
}

void NadrixDescriptionList::Remove(unsigned uid)
{
    wxMutexLocker locker(*lock);
    units.erase(std::remove_if(units.begin(), units.end(),
                               [uid](const NadrixDescription& unit) { return unit.uid == uid; }),
                units.end());
}

void NadrixDescriptionList::StartInfoTimer()
{
    infoTimer.Start(InfoPollMilliseconds, wxTIMER_CONTINUOUS);
}

void NadrixDescriptionList::PollInfo()
{
    if (s_pollRunning)
        return;
    s_pollRunning = true;
    std::shared_ptr<bool> stillAlive = alive;
    lock->Lock();
    polling = true;

    // Each call runs the event loop, which may add, remove or reorder units (or destroy this list), so the
    // walk goes by uid and looks every unit up afresh.
    std::vector<unsigned> uids;
    for (const NadrixDescription& unit : units)
        uids.push_back(unit.uid);
    for (unsigned uid : uids)
    {
        NadrixDescription* unit = Find(uid);
        if (!unit || !unit->version.empty())
            continue;
        wxString version = unit->version;
        wxString info = unit->info;
        NadrixXMLRPC client;
        Nadrix::GetVersionInfo(client, unit->GetHost(), &version, &info);
        if (!*stillAlive)
            break;
        unit = Find(uid);
        if (!unit)
            continue;
        unit->version = version;
        unit->info = info;
        if (!unit->version.empty() && callback)
        {
            callback(uid, userData);
            if (!*stillAlive)
                break;
        }
    }

    if (*stillAlive)
    {
        polling = false;
        lock->Unlock();
    }
    s_pollRunning = false;
}
