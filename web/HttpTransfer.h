// One HTTP GET on libcurl, driven from the thread that runs it. On the GUI thread inside a running event loop
// the wait on libcurl's sockets is the loop's own, so that the program stays live (the wait wakes for the
// network and for the GUI alike); elsewhere it is a plain poll. The transfer keeps the last response's header
// lines and hands the body on as it comes; what becomes of them is its receiver's business.
#pragma once

#include <chrono>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include <wx/string.h>

class HttpTransfer
{
public:
    using Headers = std::vector<std::pair<wxString, wxString>>;

    // Where the transfer hands on what comes. A call that answers false stops the transfer; the receiver
    // knows why.
    class Receiver
    {
    public:
        virtual ~Receiver() = default;
        // The header of the last response has ended, with a success status (2xx).
        virtual bool OnHeaderEnd(const Headers& headers) = 0;
        // The next piece of the body.
        virtual bool OnBody(const char* data, size_t length) = 0;
        // Asked after each wait, in which the GUI may have run: whether to go on.
        virtual bool GoOn() = 0;
    };

    struct Request
    {
        // The caller's, kept until the transfer is gone.
        CURLU* url = nullptr;
        curl_slist* headers = nullptr;
        // Sent as HTTP Basic authentication when either is set; libcurl sends them to no other server after a
        // redirect.
        wxString user, password;
        // Redirects (3xx with a Location, over HTTP or HTTPS) followed at the most.
        long maxRedirects = 0;
        // Header bytes taken at the most, over all responses.
        size_t maxHeaderBytes = 0;
        // Bounds the whole of connecting and receiving the response's header (redirects included), and then
        // each pause in the body.
        std::chrono::milliseconds timeout{0};
    };

    enum class Result
    {
        Completed, // the body has come, or has ended early after a complete header
        Failed,    // Error() says how
        Stopped,   // the receiver stopped it
        Abandoned, // `gone` turned true while it ran
    };

    explicit HttpTransfer(Receiver& receiver);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Sets the GET up; false when libcurl could not make its handles.
    bool Prepare(const Request& request);
    // Runs the transfer to its end. `gone` turns true when whoever waits for it is destroyed meanwhile (the
    // GUI runs during the waits); the transfer then returns without touching anything but itself.
    Result Run(const bool& gone);
    // Why it failed, as a wx protocol error (wxPROTO_CONNERR, _NETERR, _NOFILE or _PROTERR).
    int Error() const { return error; }
    // The failure was a successful response's "Content-Length" that is no length (negative, or no number),
    // which libcurl refuses before the header has ended.
    bool LengthRefused() const { return lengthRefused; }
    // The last response's header lines, as (name, value) in the order received.
    Headers& ResponseHeaders() { return headers; }

private:
    class SocketWatch;

    long ResponseCode() const;
    size_t Fail(int protocolError);
    size_t OnHeaderLine(const char* data, size_t length);
    bool OnHeaderEnd();
    size_t OnBody(const char* data, size_t length);
    void Wait(long ms);

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t BodyCallback(char* data, size_t size, size_t count, void* self);
    static int SocketCallback(CURL*, curl_socket_t socket, int what, void* self, void*);

    struct EasyDeleter
    {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    struct MultiDeleter
    {
        void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
    };

    Receiver& receiver;
    std::unique_ptr<CURL, EasyDeleter> easy;
    std::unique_ptr<CURLM, MultiDeleter> multi;
    bool added = false;
    size_t maxHeaderBytes = 0;
    std::chrono::milliseconds timeout{0};
    Headers headers;
    size_t headerBytes = 0;
    bool headerDone = false;
    std::chrono::steady_clock::time_point lastData;
    // Set by a callback that stopped the transfer (returning 0 to libcurl), and whether it failed there.
    bool stopped = false;
    bool failed = false;
    int error = 0;
    bool lengthRefused = false;
    // libcurl's own words for its last failure.
    char errorText[CURL_ERROR_SIZE] = {};
    // The sockets libcurl waits on, and for what (CURL_POLL_IN, _OUT or _INOUT); those found ready; their
    // watches in the GUI loop (declared last, so that they go before libcurl's handles close the sockets).
    std::map<curl_socket_t, int> sockets;
    std::vector<std::pair<curl_socket_t, int>> ready;
    std::map<curl_socket_t, std::unique_ptr<SocketWatch>> watches;
};
