// A version question on a thread of its own, with a pipe that cancels it.
#include "unitlink/UnitQuestion.h"

#include "unitlink/NadrixCommands.h"

#include <wx/thread.h>

#include <fcntl.h>
#include <unistd.h>

class UnitQuestion::Thread : public wxThread
{
public:
    // The thread gets its own copy of the host, made here.
    Thread(UnitQuestion& question, const wxString& host)
        : wxThread(wxTHREAD_JOINABLE), question(question), host(host)
    {
    }

private:
    ExitCode Entry() override
    {
        SetName(ThreadName);
        question.Ask(host);
        return nullptr;
    }

    UnitQuestion& question;
    const wxString host;
};

UnitQuestion::UnitQuestion(const wxString& host, const wxString& version, const wxString& info,
                           std::function<void()> answered)
    : host(host), version(version), info(info), answered(std::move(answered))
{
    if (pipe2(cancelPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        // Without a way to cancel it, the question is not asked: it is over at once, unanswered.
        cancelPipe[0] = cancelPipe[1] = -1;
        finished = true;
        return;
    }
    worker = std::make_unique<Thread>(*this, host);
    if (worker->Run() != wxTHREAD_NO_ERROR)
    {
        // No thread to be had (the system's limit): the question is over at once, unanswered, and asked again
        // at a later poll.
        worker.reset();
        finished = true;
    }
}

UnitQuestion::~UnitQuestion()
{
    Cancel();
    if (worker)
        worker->Wait(wxTHREAD_WAIT_BLOCK);
    for (int fd : cancelPipe)
        if (fd >= 0)
            close(fd);
}

void UnitQuestion::Cancel()
{
    if (cancelled.exchange(true) || cancelPipe[1] < 0)
        return;
    const char wake = 1;
    // The pipe is empty until now, so the one byte always fits.
    (void)!write(cancelPipe[1], &wake, 1);
}

void UnitQuestion::Ask(const wxString& askedHost)
{
    NadrixXMLRPC client(NadrixXMLRPC::WorkerThread{cancelPipe[0]});
    if (!Nadrix::GetVersionInfo(client, askedHost, &version, &info))
        error = client.lastError;
    finished = true;
    if (!cancelled && answered)
        answered();
}
