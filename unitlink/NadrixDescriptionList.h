// The units found on the network, by value, guarded by a recursive lock, with a repeating 2040 ms poll that
// asks every unit without a version for it and tells the owner once per unit. The questions run at the same
// time, each on a thread of its own, at most MaxQuestionsAtOnce of them; their answers are taken in on the
// GUI thread, under the lock. A question that ends hands its place at once to a unit waiting for one, and
// while the poll's timer runs a new unit is asked at once, so that a unit is listed as soon as it answers.
// A unit that has left its question unanswered for a while gives its place up to a unit that waits for one:
// units that never answer cannot keep others out. Such a unit is asked again later, less often and with
// more time to answer each time it had to give its place up.
#pragma once

#include "unitlink/NadrixDescription.h"
#include "unitlink/UnitQuestion.h"

#include <wx/event.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class NadrixDescriptionList
{
public:
    typedef void (*DescribedCallback)(unsigned uid, void* userData);

    class InfoTimer_t : public wxTimer
    {
    public:
        explicit InfoTimer_t(NadrixDescriptionList* list) : owner(list) {}
        virtual ~InfoTimer_t() {}
        virtual void Notify() override;

    private:
        NadrixDescriptionList* owner;
    };

    // Fires when a question has been unanswered long enough to give its place up to a unit that waits.
    class PlaceTimer_t : public wxTimer
    {
    public:
        explicit PlaceTimer_t(NadrixDescriptionList* list) : owner(list) {}
        void Notify() override;

    private:
        NadrixDescriptionList* owner;
    };

    NadrixDescriptionList();
    ~NadrixDescriptionList();

    // While the info timer runs, the new unit is asked at once (from the event loop); otherwise at the next
    // poll.
    unsigned Add(const wxString& name, const wxString& address);
    NadrixDescription* Find(unsigned uid);
    unsigned FindUidByName(const wxString& name, bool* found);
    // The first unit announced at this address (dotted IPv4 text), whether described yet or not.
    unsigned FindUidByAddress(const wxString& address, bool* found);
    // Also ends the unit's question, if one is under way: its answer is dropped, and its place goes to a unit
    // that waits for one.
    void Remove(unsigned uid);
    void StartInfoTimer();
    void PollInfo();

    // Whether a question to the unit is under way.
    bool IsAsking(unsigned uid) const { return questions.count(uid) != 0; }

    // At most this many questions (and so threads) are under way at once; further units wait for a place.
    static constexpr size_t MaxQuestionsAtOnce = 64;
    // A question unanswered for this long gives its place up to a unit that waits for one (a unit answers in
    // milliseconds). Each time a unit had to give its place up, its next question may wait twice as long, up
    // to 2^MaxGraceDoublings times this, and it is asked only after twice as many polls, up to
    // MaxPollsBetweenRetries. Without a unit waiting, a question waits for its answer as long as any call.
    static constexpr int FirstAnswerMilliseconds = 1000;
    static constexpr unsigned MaxGraceDoublings = 6;
    static constexpr unsigned MaxPollsBetweenRetries = 32;

    DescribedCallback callback = nullptr;
    void* userData = nullptr;

private:
    using Clock = std::chrono::steady_clock;

    // When a unit may be asked, and how often it has had to give its place up unanswered. Kept for units
    // without a version only.
    struct Schedule
    {
        unsigned placesGivenUp = 0;
        // The number of the first poll at which the unit may be asked again.
        unsigned long firstPoll = 0;
    };

    enum class PollKind
    {
        Tick,      // the timer's poll (or PollInfo): units whose turn has come again are asked
        PlaceFree, // a question ended, a unit came or went, or a question may give its place up
    };
    // Takes in the answers that are in and then asks the units whose turn it is, under the lock.
    void Poll(PollKind kind);
    // A PlaceFree poll from the event loop, once however often it is asked for before it runs.
    void PollSoon();
    // Stores each finished question's answer into its unit and tells the owner of each unit described now;
    // false when a callback destroyed the list.
    bool TakeAnswers(const std::shared_ptr<bool>& stillAlive);
    void AskUnits();
    void Ask(const NadrixDescription& unit);
    // The units whose turn has come and that have no question under way, those that gave a place up fewest
    // times first, otherwise in list order.
    std::vector<unsigned> UnitsWaitingForAQuestion();
    unsigned PlacesGivenUp(unsigned uid) const;
    // When `question` may give its place up to a unit that has given up `waiterPlacesGivenUp` places.
    Clock::time_point GiveUpMoment(unsigned uid, const UnitQuestion& question,
                                   unsigned waiterPlacesGivenUp) const;
    // Ends the question that has waited longest of those whose time to give up their place for that unit has
    // come; false when there is none.
    bool GiveUpAPlaceFor(unsigned waiterPlacesGivenUp);
    // Sets the place timer for the moment the first question may give its place up to that unit.
    void StartPlaceTimer(unsigned waiterPlacesGivenUp);

    // Carries the news that an answer is in from a question's thread to the GUI thread. The list clears
    // `target` under the mutex before it goes, so a late answer finds no one to tell.
    struct AnswerRelay
    {
        std::mutex mutex;
        wxEvtHandler* target = nullptr;
    };

    unsigned lastUid = 0;
    std::vector<NadrixDescription> units;
    InfoTimer_t infoTimer;
    PlaceTimer_t placeTimer;
    std::unique_ptr<wxMutex> lock;
    // The owner may destroy the list from a callback of the poll; the poll holds a copy of this flag to
    // notice that and leave without touching the list again.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool polling = false;
    bool pollQueued = false;
    // Polls of the timer (and PollInfo) so far.
    unsigned long pollCount = 0;
    // The units being asked now, by uid. Only the GUI thread touches the map.
    std::map<unsigned, std::unique_ptr<UnitQuestion>> questions;
    std::map<unsigned, Schedule> schedules;
    wxEvtHandler answerTarget;
    std::shared_ptr<AnswerRelay> relay = std::make_shared<AnswerRelay>();
};
