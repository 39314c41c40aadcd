// The units found on the network, by value, guarded by a recursive lock, with a repeating 2040 ms poll that
// asks every unit without a version for it and tells the owner once per unit.
#pragma once

#include "unitlink/NadrixDescription.h"

#include <wx/thread.h>
#include <wx/timer.h>
#include <memory>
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
    void Remove(unsigned uid);
    void StartInfoTimer();
    void PollInfo();

    DescribedCallback callback = nullptr;
    void* userData = nullptr;

private:
    unsigned lastUid = 0;
    std::vector<NadrixDescription> units;
    InfoTimer_t infoTimer;
    std::unique_ptr<wxMutex> lock;
    // The owner may destroy the list from the event loop while a poll waits for a unit; the poll holds a copy
    // of this flag to notice that and leave without touching the list again.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    bool polling = false;
};
