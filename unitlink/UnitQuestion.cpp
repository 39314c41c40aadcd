// A version question on a thread of its own, with a pipe that cancels it.
#include "unitlink/UnitQuestion.h"

#include "unitlink/NadrixCommands.h"

#include <fcntl.h>
#include <unistd.h>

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
    // The thread gets its own copy of the host, made here.
    worker = std::thread(&UnitQuestion::Ask, this, host);
}

UnitQuestion::~UnitQuestion()
{
    Cancel();
    if (worker.joinable())
        worker.join();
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

void UnitQuestion::Ask(wxString askedHost)
{
    NadrixXMLRPC client(NadrixXMLRPC::WorkerThread{cancelPipe[0]});
    // The error text is dropped: an answer without a version is simply asked again later.
    Nadrix::GetVersionInfo(client, askedHost, &version, &info);
    finished = true;
    if (!cancelled && answered)
        answered();
}
