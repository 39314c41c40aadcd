// The unit's XML-RPC client. A call opens its own connection to port 52000, writes the request document and a
// NUL byte, and reads the reply up to the unit's NUL byte. The GUI event loop runs during the waits, so the
// process-wide busy flag turns away a second call started from a timer or callback meanwhile. A worker
// thread's client makes the same exchange over a blocking socket, outside that flag.
#include "unitlink/NadrixXMLRPC.h"

#include "unitlink/BlockingSocket.h"
#include "unitlink/NadrixXMLRPCLimits.h"
#include "unitlink/XmlReader.h"
#include "unitlink/XmlTree.h"

#include <wx/intl.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>
#include <chrono>
#include <cstring>

namespace
{
const unsigned short UnitControlPort = 52000;
const int ConnectWaits = NadrixXMLRPCConnectWaits;
static_assert(NadrixXMLRPCMaxReplyBytes <= XmlReaderLimits().maxBytes,
              "every reply the client takes in fits the XML reader's bound");

bool s_callRunning = false;

// Clears the busy flag on every way out of a call.
class CallRunningScope
{
public:
    CallRunningScope() { s_callRunning = true; }
    ~CallRunningScope() { s_callRunning = false; }
};

// The first child element, only when it bears the expected name: the protocol's elements come in a fixed
// order, and another element in the place of one is no reply.
const wxXmlNode* FirstChildNamed(const wxXmlNode* node, const char* name)
{
    const wxXmlNode* child = FirstChildElement(node);
    return child && child->GetName() == name ? child : nullptr;
}

const wxXmlNode* NextSiblingNamed(const wxXmlNode* node, const char* name)
{
    const wxXmlNode* next = NextSiblingElement(node);
    return next && next->GetName() == name ? next : nullptr;
}

// AddChild appends, keeping the children in document order (the parent constructor would put the newest
// first).
wxXmlNode* NewElement(wxXmlNode* parent, const char* name)
{
    wxXmlNode* element = new wxXmlNode(wxXML_ELEMENT_NODE, name);
    parent->AddChild(element);
    return element;
}

// An empty text still gets its node, so an empty string is written as an opening and a closing tag.
void NewText(wxXmlNode* parent, const wxString& text)
{
    parent->AddChild(new wxXmlNode(wxXML_TEXT_NODE, wxString(), text));
}

// When the whole reply must have come, counted from its first byte; on the monotonic clock, so that a change
// of the system time neither cuts the wait short nor stretches it.
std::chrono::steady_clock::time_point ReplyDeadline(const NadrixXMLRPCLimits& limits)
{
    return std::chrono::steady_clock::now() + std::chrono::seconds(limits.replyWaitSeconds);
}

enum class ReplyChunk
{
    More,
    Complete,   // the chunk ended with the unit's NUL byte
    Unreadable, // the read failed, or the reply outgrew its bound
};

// Adds one chunk to the reply, up to the unit's NUL byte when the chunk ends with one.
ReplyChunk AppendReplyChunk(std::string& reply, const char* chunk, size_t count)
{
    if (reply.size() + count > NadrixXMLRPCMaxReplyBytes)
        return ReplyChunk::Unreadable;
    if (chunk[count - 1] == '\0')
    {
        reply.append(chunk, strnlen(chunk, count));
        return ReplyChunk::Complete;
    }
    reply.append(chunk, count);
    return ReplyChunk::More;
}
} // namespace

NadrixXMLRPCLimits& GetNadrixXMLRPCLimits()
{
    static NadrixXMLRPCLimits limits;
    return limits;
}

NadrixXMLRPC::NadrixXMLRPC() {}

NadrixXMLRPC::NadrixXMLRPC(WorkerThread worker) : onWorkerThread(true), cancelFd(worker.cancelFd) {}

bool NadrixXMLRPC::Connect(wxSocketClient& socket, const wxString& host)
{
    wxIPV4address address;
    // wx asserts on an empty host name; it cannot be resolved anyway.
    bool resolved = !host.empty() && address.Hostname(host);
    if (resolved)
    {
        address.Service(UnitControlPort);
        // Only a connection still being established may be waited for (wx asserts otherwise).
        if (!socket.Connect(address, false) && socket.LastError() == wxSOCKET_WOULDBLOCK)
            for (int i = 0; i < ConnectWaits; ++i)
                if (socket.WaitOnConnect(1, 0))
                    break;
    }
    if (!resolved || !socket.IsConnected())
    {
        lastError = _("Could not connect to ") + host;
        return false;
    }
    socket.GetLocal(localAddress);
    return true;
}

void NadrixXMLRPC::AddParamNode(wxXmlDocument&, wxXmlNode* params, const XmlRpcParam& param)
{
    wxXmlNode* value = NewElement(NewElement(params, "param"), "value");
    if (param.isString)
        NewText(NewElement(value, "string"), param.text);
    else
        NewText(NewElement(value, "int"), wxString::Format("%d", param.value));
}

std::string NadrixXMLRPC::BuildRequest(const wxString& method, const std::vector<XmlRpcParam>& params)
{
    wxXmlDocument doc;
    doc.SetVersion("1.0");
    doc.SetFileEncoding("utf-8");
    wxXmlNode* root = new wxXmlNode(wxXML_ELEMENT_NODE, "methodCall");
    doc.SetRoot(root);
    NewText(NewElement(root, "methodName"), method);
    if (!params.empty())
    {
        wxXmlNode* paramsNode = NewElement(root, "params");
        for (const XmlRpcParam& param : params)
            AddParamNode(doc, paramsNode, param);
    }
    // The unit expects two blanks per nesting level, which wx 3.2 writes for an indentation step of 2.
    wxMemoryOutputStream out;
    if (!doc.Save(out, 2))
        return std::string();
    std::string text(out.GetLength(), '\0');
    if (!text.empty())
        out.CopyTo(&text[0], text.size());
    return text;
}

std::string NadrixXMLRPC::FramedRequest(const wxString& method, const std::vector<XmlRpcParam>& params)
{
    std::string request = BuildRequest(method, params);
    if (request.empty())
    {
        lastError = _("NadrixXMLRPC: failed to send command");
        return request;
    }
    request.push_back('\0');
    return request;
}

bool NadrixXMLRPC::Call(const wxString& host, const wxString& method, const std::vector<XmlRpcParam>& params,
                        wxString* result1, wxString* result2)
{
    if (onWorkerThread)
        return CallOnWorkerThread(host, method, params, result1, result2);
    if (s_callRunning)
    {
        lastError = _("NadrixXMLRPC: XMLRPC already running");
        return false;
    }
    CallRunningScope running;
    const NadrixXMLRPCLimits& limits = GetNadrixXMLRPCLimits();

    wxSocketClient socket(wxSOCKET_NONE);
    if (!Connect(socket, host))
    {
        lastError = _("NadrixXMLRPC: Open failed");
        return false;
    }

    const std::string request = FramedRequest(method, params);
    if (request.empty())
        return false;

    // The request goes out in one blocking write; the GUI does not run meanwhile.
    socket.SetTimeout(limits.transferSeconds);
    socket.SetFlags(wxSOCKET_WAITALL | wxSOCKET_BLOCK);
    socket.Write(request.data(), request.size());
    if (socket.Error())
    {
        const int code = socket.LastError();
        lastError = wxString::Format(_("Socket error: %d (0x%x)"), code, code);
        return false;
    }
    if (socket.LastCount() < request.size())
    {
        lastError = "write failed";
        return false;
    }

    socket.SetFlags(wxSOCKET_NONE);
    if (!socket.WaitForRead(limits.replyWaitSeconds))
    {
        lastError = _("no response");
        return false;
    }

    std::string reply;
    char chunk[1024];
    // Each chunk may take the transfer time-out, but the whole reply no longer than the reply wait: a unit
    // that trickles bytes would otherwise hold the one-call-at-a-time flag, and every other unit, for hours.
    const auto readDeadline = ReplyDeadline(limits);
    for (;;)
    {
        socket.Read(chunk, sizeof chunk);
        const size_t count = socket.LastCount();
        const ReplyChunk added =
            socket.Error() || count == 0 || std::chrono::steady_clock::now() > readDeadline
                ? ReplyChunk::Unreadable
                : AppendReplyChunk(reply, chunk, count);
        if (added == ReplyChunk::Unreadable)
        {
            lastError = _("NadrixXMLRPC: error reading response");
            return false;
        }
        if (added == ReplyChunk::Complete)
            break;
    }
    return ParseReply(reply, result1, result2);
}

// The steps of Call over a blocking socket, with the same limits and texts. Each wait ends early when the
// owner cancels. The local address is not kept: nothing asks a worker's client for it.
bool NadrixXMLRPC::CallOnWorkerThread(const wxString& host, const wxString& method,
                                      const std::vector<XmlRpcParam>& params, wxString* result1,
                                      wxString* result2)
{
    const wxString cancelled = _("NadrixXMLRPC: cancelled");
    const NadrixXMLRPCLimits limits = GetNadrixXMLRPCLimits();
    BlockingSocket socket(cancelFd);

    BlockingSocket::Outcome outcome =
        socket.Connect(std::string(host.utf8_str()), UnitControlPort, ConnectWaits);
    if (outcome != BlockingSocket::Done)
    {
        lastError = outcome == BlockingSocket::Cancelled ? cancelled : _("NadrixXMLRPC: Open failed");
        return false;
    }

    const std::string request = FramedRequest(method, params);
    if (request.empty())
        return false;

    outcome = socket.WriteAll(request.data(), request.size(), limits.transferSeconds);
    if (outcome != BlockingSocket::Done)
    {
        const int code = outcome == BlockingSocket::TimedOut ? wxSOCKET_TIMEDOUT : wxSOCKET_IOERR;
        lastError = outcome == BlockingSocket::Cancelled
                        ? cancelled
                        : wxString::Format(_("Socket error: %d (0x%x)"), code, code);
        return false;
    }

    outcome = socket.WaitReadable(limits.replyWaitSeconds);
    if (outcome != BlockingSocket::Done)
    {
        lastError = outcome == BlockingSocket::Cancelled ? cancelled : _("no response");
        return false;
    }

    std::string reply;
    char chunk[1024];
    const auto readDeadline = ReplyDeadline(limits);
    for (;;)
    {
        size_t count = 0;
        outcome = socket.ReadSome(chunk, sizeof chunk, limits.transferSeconds, &count);
        if (outcome == BlockingSocket::Cancelled)
        {
            lastError = cancelled;
            return false;
        }
        const ReplyChunk added =
            outcome != BlockingSocket::Done || std::chrono::steady_clock::now() > readDeadline
                ? ReplyChunk::Unreadable
                : AppendReplyChunk(reply, chunk, count);
        if (added == ReplyChunk::Unreadable)
        {
            lastError = _("NadrixXMLRPC: error reading response");
            return false;
        }
        if (added == ReplyChunk::Complete)
            break;
    }
    return ParseReply(reply, result1, result2);
}

bool NadrixXMLRPC::ParseReply(const std::string& reply, wxString* result1, wxString* result2)
{
    const wxString parseFailure = _("NadrixXMLRPC: could not parse response");
    // A broken or refused reply is reported through lastError only; the reader writes nothing to the log
    // (which a GUI would pop up).
    wxXmlDocument doc;
    if (XmlReader::Read(reply.data(), reply.size(), doc) != XmlReadStatus::Read)
    {
        lastError = parseFailure;
        return false;
    }
    const wxXmlNode* root = doc.GetRoot();
    if (!root || root->GetType() != wxXML_ELEMENT_NODE || root->GetName() != "methodResponse")
    {
        lastError = parseFailure;
        return false;
    }
    const wxXmlNode* first = FirstChildElement(root);
    if (!first)
        return true;
    if (first->GetName() == "fault")
    {
        if (!ParseFault(first, lastError))
            lastError = parseFailure;
        return false;
    }
    if (first->GetName() == "params")
    {
        std::vector<wxString> texts;
        const bool readAll = ParseParams(first, texts);
        if (result1 && !texts.empty())
            *result1 = texts[0];
        if (result2 && texts.size() >= 2)
            *result2 = texts[1];
        if (!result1 || readAll)
            return true;
        lastError = parseFailure;
        return false;
    }
    lastError = parseFailure;
    return false;
}

bool NadrixXMLRPC::ParseParams(const wxXmlNode* element, std::vector<wxString>& texts)
{
    if (!element || element->GetType() != wxXML_ELEMENT_NODE || element->GetName() != "params")
        return false;
    const wxXmlNode* value = FirstChildNamed(FirstChildNamed(element, "param"), "value");
    if (!value)
        return false;
    bool allRead = true;
    for (; value; value = NextSiblingNamed(value, "value"))
    {
        const wxXmlNode* typed = FirstChildElement(value);
        if (typed &&
            (typed->GetName() == "string" || typed->GetName() == "int" || typed->GetName() == "boolean"))
            texts.push_back(LeadingText(typed));
        else
        {
            texts.push_back(wxString());
            allRead = false;
        }
    }
    return allRead;
}

bool NadrixXMLRPC::ParseFault(const wxXmlNode* element, wxString& text)
{
    if (!element || element->GetType() != wxXML_ELEMENT_NODE || element->GetName() != "fault")
        return false;
    const wxXmlNode* firstMember =
        FirstChildNamed(FirstChildNamed(FirstChildNamed(element, "value"), "struct"), "member");
    const wxXmlNode* secondMember = NextSiblingNamed(firstMember, "member");
    const wxXmlNode* name = FirstChildNamed(secondMember, "name");
    if (!name || LeadingText(name) != "faultString")
        return false;
    const wxXmlNode* str = FirstChildNamed(NextSiblingNamed(name, "value"), "string");
    if (!str)
        return false;
    text = LeadingText(str);
    return !text.empty();
}
