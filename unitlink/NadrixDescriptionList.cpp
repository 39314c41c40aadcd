// The known units and the information poll that asks each new unit for its version and model once.
#include "unitlink/NadrixDescriptionList.h"

#include <algorithm>

namespace
{
const int InfoPollMilliseconds = 2040;

// One poll at a time in the whole program: a poll that a callback's event loop would start in the middle of
// another must not run.
bool s_pollRunning = false;
} // namespace

void NadrixDescriptionList::InfoTimer_t::Notify()
{
    owner->PollInfo();
}

NadrixDescriptionList::NadrixDescriptionList() : infoTimer(this), lock(new wxMutex(wxMUTEX_RECURSIVE))
{
    relay->target = &answerTarget;
}

NadrixDescriptionList::~NadrixDescriptionList()
{
    infoTimer.Stop();
    *alive = false;
    {
        std::lock_guard<std::mutex> guard(relay->mutex);
        relay->target = nullptr;
    }
    // Ends every question at once rather than waiting for silent units.
    for (auto& question : questions)
        question.second->Cancel();
    questions.clear();
    // Destroyed from inside a poll's callback: the poll still holds the lock and will not come back for it.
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

unsigned NadrixDescriptionList::FindUidByAddress(const wxString& address, bool* found)
{
    wxMutexLocker locker(*lock);
    for (const NadrixDescription& unit : units)
        if (!address.empty() && unit.address == address)
        {
            if (found)
                *found = true;
            return unit.uid;
        }
    if (found)
        *found = false;
    return 0;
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
    questions.erase(uid);
}

void NadrixDescriptionList::StartInfoTimer()
{
    infoTimer.Start(InfoPollMilliseconds, wxTIMER_CONTINUOUS);
}

void NadrixDescriptionList::PollInfo()
{
    Poll(true);
}

void NadrixDescriptionList::Poll(bool ask)
{
    if (s_pollRunning)
        return;
    s_pollRunning = true;
    std::shared_ptr<bool> stillAlive = alive;
    lock->Lock();
    polling = true;

    if (TakeAnswers(stillAlive) && ask)
        AskUnits();

    if (*stillAlive)
    {
        polling = false;
        lock->Unlock();
    }
    s_pollRunning = false;
}

bool NadrixDescriptionList::TakeAnswers(const std::shared_ptr<bool>& stillAlive)
{
    // The callback may run an event loop in which units come and go, so the walk goes by uid, in list order,
    // and looks every unit up afresh.
    std::vector<unsigned> uids;
    for (const NadrixDescription& unit : units)
        uids.push_back(unit.uid);
    for (unsigned uid : uids)
    {
        auto question = questions.find(uid);
        if (question == questions.end() || !question->second->Finished())
            continue;
        const wxString version = question->second->Version();
        const wxString info = question->second->Info();
        questions.erase(question);
        NadrixDescription* unit = Find(uid);
        // A unit whose version came in some other way meanwhile has had its one callback.
        if (!unit || !unit->version.empty())
            continue;
        unit->version = version;
        unit->info = info;
        if (!unit->version.empty() && callback)
        {
            callback(uid, userData);
            if (!*stillAlive)
                return false;
        }
    }
    return true;
}

void NadrixDescriptionList::AskUnits()
{
    for (const NadrixDescription& unit : units)
    {
        if (!unit.version.empty())
            continue;
        auto asked = questions.find(unit.uid);
        if (asked != questions.end())
        {
            // Still being asked, at the address it has now: the answer is awaited, not asked for again.
            if (asked->second->Host() == unit.GetHost())
                continue;
            // Announced again at another address since: the old one may never answer.
            questions.erase(asked);
        }
        if (questions.size() >= MaxQuestionsAtOnce)
            return;
        std::shared_ptr<AnswerRelay> toGuiThread = relay;
        NadrixDescriptionList* list = this;
        questions[unit.uid] = std::make_unique<UnitQuestion>(
            unit.GetHost(), unit.version, unit.info,
            [toGuiThread, list]
            {
                std::lock_guard<std::mutex> guard(toGuiThread->mutex);
                if (toGuiThread->target)
                    toGuiThread->target->CallAfter([list] { list->Poll(false); });
            });
    }
}
