// The XML-RPC client that talks to a unit's control server on TCP port 52000: one connection per call, the
// request and the reply each ended by one NUL byte, one call at a time in the whole process.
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
    bool ParseReply(const std::string& reply, wxString* result1, wxString* result2);

    wxIPV4address localAddress;
};
