// The units found on the network, by value, guarded by a recursive lock, with a repeating 2040 ms poll that
// asks every unit without a version for it and tells the owner once per unit. The questions run at the same
// time, each on a thread of its own, so that a silent unit delays no other; their answers are taken in on
// the GUI thread, under the lock.
#pragma once

#include "unitlink/NadrixDescription.h"
#include "unitlink/UnitQuestion.h"

#include <wx/event.h>
#include <wx/thread.h>
#include <wx/timer.h>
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

    NadrixDescriptionList();
    ~NadrixDescriptionList();

    unsigned Add(const wxString& name, const wxString& address);
    NadrixDescription* Find(unsigned uid);
    unsigned FindUidByName(const wxString& name, bool* found);
    // The first unit announced at this address (dotted IPv4 text), whether described yet or not.
    unsigned FindUidByAddress(const wxString& address, bool* found);
    // Also ends the unit's question, if one is under way: its answer is dropped.
    void Remove(unsigned uid);
    void StartInfoTimer();
    void PollInfo();

    // Whether a question to the unit is under way.
    bool IsAsking(unsigned uid) const { return questions.count(uid) != 0; }

    // At most this many questions are under way at once; further units wait for a later poll.
    static constexpr size_t MaxQuestionsAtOnce = 64;

    DescribedCallback callback = nullptr;
    void* userData = nullptr;

private:
    // Takes in the answers that are in (ask: and then asks the units that need it), under the lock.
    void Poll(bool ask);
    // Stores each finished question's answer into its unit and tells the owner of each unit described now;
    // false when a callback destroyed the list.
    bool TakeAnswers(const std::shared_ptr<bool>& stillAlive);
    void AskUnits();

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
    std::unique_ptr<wxMutex> lock;
    // The owner may destroy the list from a callback of the poll; the poll holds a copy of this flag to
    // notice that and leave without touching the list again.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool polling = false;
    // The units being asked now, by uid. Only the GUI thread touches the map.
    std::map<unsigned, std::unique_ptr<UnitQuestion>> questions;
    wxEvtHandler answerTarget;
    std::shared_ptr<AnswerRelay> relay = std::make_shared<AnswerRelay>();
};
