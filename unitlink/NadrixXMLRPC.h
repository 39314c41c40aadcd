// The XML-RPC client that talks to a unit's control server on TCP port 52000: one connection per call, the
// request and the reply each ended by one NUL byte, one call at a time in the whole process. A client made
// for a worker thread speaks the same protocol without taking part in that rule.
#pragma once

#include <wx/socket.h>
#include <wx/string.h>
#include <string>
#include <vector>

class wxXmlDocument;
class wxXmlNode;

// One parameter of a call: a "string" or an "int" value.
struct XmlRpcParam
{
    bool isString = true;
    wxString text;
    int value = 0;

    XmlRpcParam() = default;
    explicit XmlRpcParam(const wxString& t) : isString(true), text(t) {}
    explicit XmlRpcParam(int v) : isString(false), value(v) {}
};

class NadrixXMLRPC
{
public:
    NadrixXMLRPC();

    // A client for a thread other than the GUI thread: its calls block that thread instead of running the
    // event loop, are not held back by (and do not hold back) the GUI thread's one call at a time, and give
    // up at once with "NadrixXMLRPC: cancelled" when cancelFd (the reading end of a pipe; -1 for none)
    // becomes readable. Framing, limits, results and error texts are those of every other call.
    struct WorkerThread
    {
        int cancelFd;
    };
    explicit NadrixXMLRPC(WorkerThread worker);

    bool Call(const wxString& host, const wxString& method, const std::vector<XmlRpcParam>& params,
              wxString* result1, wxString* result2);

    wxIPV4address GetLocalAddress() const { return localAddress; }

    wxString lastError;

private:
    // The reply fuzz target and its corpus replay reach the reply reader without a socket.
    friend struct NadrixXMLRPCTestAccess;

    bool Connect(wxSocketClient& socket, const wxString& host);
    static void AddParamNode(wxXmlDocument& doc, wxXmlNode* params, const XmlRpcParam& param);
    static bool ParseParams(const wxXmlNode* element, std::vector<wxString>& texts);
    static bool ParseFault(const wxXmlNode* element, wxString& text);
    static std::string BuildRequest(const wxString& method, const std::vector<XmlRpcParam>& params);
    // The request document and its NUL byte; empty, with lastError set, when the document cannot be written.
    std::string FramedRequest(const wxString& method, const std::vector<XmlRpcParam>& params);
    bool ParseReply(const std::string& reply, wxString* result1, wxString* result2);
    bool CallOnWorkerThread(const wxString& host, const wxString& method,
                            const std::vector<XmlRpcParam>& params, wxString* result1, wxString* result2);

    wxIPV4address localAddress;
    bool onWorkerThread = false;
    int cancelFd = -1;
};
