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

void NadrixDescriptionList::PlaceTimer_t::Notify()
{
    owner->Poll(PollKind::PlaceFree);
}

NadrixDescriptionList::NadrixDescriptionList()
    : infoTimer(this), placeTimer(this), lock(new wxMutex(wxMUTEX_RECURSIVE))
{
    relay->target = &answerTarget;
}

NadrixDescriptionList::~NadrixDescriptionList()
{
    infoTimer.Stop();
    placeTimer.Stop();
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
    // Not from here: the caller may be in the middle of a poll's callback.
    if (infoTimer.IsRunning())
        PollSoon();
    else
        schedules[lastUid].firstPoll = pollCount + 1;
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
    schedules.erase(uid);
    if (questions.erase(uid) != 0)
        PollSoon();
}

void NadrixDescriptionList::StartInfoTimer()
{
    infoTimer.Start(InfoPollMilliseconds, wxTIMER_CONTINUOUS);
}

void NadrixDescriptionList::PollInfo()
{
    Poll(PollKind::Tick);
}

void NadrixDescriptionList::PollSoon()
{
    if (pollQueued)
        return;
    pollQueued = true;
    // The handler is the list's own: pending calls go with it when the list is destroyed.
    answerTarget.CallAfter(
        [this]
        {
            pollQueued = false;
            Poll(PollKind::PlaceFree);
        });
}

void NadrixDescriptionList::Poll(PollKind kind)
{
    // A poll refused here is in the middle of another, which takes in every answer and then asks the units
    // whose turn it is anyway.
    if (s_pollRunning)
        return;
    s_pollRunning = true;
    std::shared_ptr<bool> stillAlive = alive;
    lock->Lock();
    polling = true;

    if (kind == PollKind::Tick)
        ++pollCount;
    if (TakeAnswers(stillAlive))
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
    // and looks every unit up afresh; and in which further answers come in, so it walks again until it finds
    // none.
    for (bool tookOne = true; tookOne;)
    {
        tookOne = false;
        std::vector<unsigned> uids;
        for (const NadrixDescription& unit : units)
            uids.push_back(unit.uid);
        for (unsigned uid : uids)
        {
            auto question = questions.find(uid);
            if (question == questions.end() || !question->second->Finished())
                continue;
            tookOne = true;
            const wxString version = question->second->Version();
            const wxString info = question->second->Info();
            questions.erase(question);
            NadrixDescription* unit = Find(uid);
            // A unit whose version came in some other way meanwhile has had its one callback.
            if (!unit || !unit->version.empty())
            {
                schedules.erase(uid);
                continue;
            }
            unit->version = version;
            unit->info = info;
            if (unit->version.empty())
            {
                // Asked again at the next poll, as every unit that answered without a version.
                schedules[uid].firstPoll = pollCount + 1;
                continue;
            }
            schedules.erase(uid);
            if (callback)
            {
                callback(uid, userData);
                if (!*stillAlive)
                    return false;
            }
        }
    }
    return true;
}

void NadrixDescriptionList::AskUnits()
{
    for (const NadrixDescription& unit : units)
    {
        auto asked = questions.find(unit.uid);
        // Announced again at another address since: the old one may never answer, the new one is asked now.
        if (asked != questions.end() && asked->second->Host() != unit.GetHost())
        {
            questions.erase(asked);
            schedules.erase(unit.uid);
        }
    }
    for (unsigned uid : UnitsWaitingForAQuestion())
    {
        const unsigned placesGivenUp = PlacesGivenUp(uid);
        if (questions.size() >= MaxQuestionsAtOnce && !GiveUpAPlaceFor(placesGivenUp))
        {
            // The units after this one have given up as many places or more: none of them would find one
            // either.
            StartPlaceTimer(placesGivenUp);
            return;
        }
        Ask(*Find(uid));
    }
    placeTimer.Stop();
}

void NadrixDescriptionList::Ask(const NadrixDescription& unit)
{
    std::shared_ptr<AnswerRelay> toGuiThread = relay;
    NadrixDescriptionList* list = this;
    questions[unit.uid] = std::make_unique<UnitQuestion>(
        unit.GetHost(), unit.version, unit.info,
        [toGuiThread, list]
        {
            std::lock_guard<std::mutex> guard(toGuiThread->mutex);
            if (toGuiThread->target)
                toGuiThread->target->CallAfter([list] { list->Poll(PollKind::PlaceFree); });
        });
}

std::vector<unsigned> NadrixDescriptionList::UnitsWaitingForAQuestion()
{
    std::vector<unsigned> waiting;
    for (const NadrixDescription& unit : units)
    {
        if (!unit.version.empty() || questions.count(unit.uid) != 0)
            continue;
        auto schedule = schedules.find(unit.uid);
        if (schedule == schedules.end() || schedule->second.firstPoll <= pollCount)
            waiting.push_back(unit.uid);
    }
    std::stable_sort(waiting.begin(), waiting.end(),
                     [this](unsigned a, unsigned b) { return PlacesGivenUp(a) < PlacesGivenUp(b); });
    return waiting;
}

unsigned NadrixDescriptionList::PlacesGivenUp(unsigned uid) const
{
    auto schedule = schedules.find(uid);
    return schedule == schedules.end() ? 0 : schedule->second.placesGivenUp;
}

NadrixDescriptionList::Clock::time_point
NadrixDescriptionList::GiveUpMoment(unsigned uid, const UnitQuestion& question,
                                    unsigned waiterPlacesGivenUp) const
{
    // The grace doubles with the places given up by whichever of the two units has given up fewer: a new unit
    // takes the place of any question after the first grace, so it never waits longer than that, while a
    // unit that keeps giving its place up has longer to answer before another such unit takes it.
    const unsigned doublings = std::min({PlacesGivenUp(uid), waiterPlacesGivenUp, MaxGraceDoublings});
    return question.Started() + std::chrono::milliseconds(FirstAnswerMilliseconds << doublings);
}

bool NadrixDescriptionList::GiveUpAPlaceFor(unsigned waiterPlacesGivenUp)
{
    const Clock::time_point now = Clock::now();
    auto longest = questions.end();
    // A question whose answer is in keeps its place until the answer is taken in, which is on its way.
    for (auto question = questions.begin(); question != questions.end(); ++question)
        if (!question->second->Finished() &&
            GiveUpMoment(question->first, *question->second, waiterPlacesGivenUp) <= now &&
            (longest == questions.end() || question->second->Started() < longest->second->Started()))
            longest = question;
    if (longest == questions.end())
        return false;
    const unsigned uid = longest->first;
    // Closes the connection and joins the thread, which the cancel wakes at once.
    questions.erase(longest);
    Schedule& schedule = schedules[uid];
    ++schedule.placesGivenUp;
    schedule.firstPoll = pollCount + std::min<unsigned long>(1ul << std::min(schedule.placesGivenUp - 1, 16u),
                                                             MaxPollsBetweenRetries);
    return true;
}

void NadrixDescriptionList::StartPlaceTimer(unsigned waiterPlacesGivenUp)
{
    Clock::time_point first = Clock::time_point::max();
    for (const auto& question : questions)
        first = std::min(first, GiveUpMoment(question.first, *question.second, waiterPlacesGivenUp));
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now()).count();
    // At least a millisecond, and rounded up, so that the timer never fires before the moment.
    placeTimer.StartOnce(int(std::max<long long>(1, wait + 1)));
}
