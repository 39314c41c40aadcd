// Fuzz target: the client's reader of a unit's reply, with the bytes as they arrive from the socket.
#include "FuzzSupport.h"

#include "unitlink/NadrixXMLRPC.h"

// Forwards to the client's ParseReply, so the target can hand it raw reply bytes without a socket.
struct NadrixXMLRPCTestAccess
{
    static bool ParseReply(NadrixXMLRPC& client, const std::string& reply, wxString* result1,
                           wxString* result2)
    {
        return client.ParseReply(reply, result1, result2);
    }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using fuzzsupport::Require;
    // The size is passed explicitly, so embedded zero bytes stay part of the reply.
    const std::string reply(reinterpret_cast<const char*>(data), size);
    // Each reply is read twice, once with result pointers and once with null pointers.
    for (bool askResults : {true, false})
    {
        // A fresh client on each pass, so lastError starts empty; the second Require depends on
        // that.
        NadrixXMLRPC client;
        // Marker values that show whether ParseReply wrote a result it was not asked for.
        wxString result1 = "untouched";
        wxString result2 = "untouched";
        const bool ok = NadrixXMLRPCTestAccess::ParseReply(client, reply, askResults ? &result1 : nullptr,
                                                           askResults ? &result2 : nullptr);
        Require(ok || !client.lastError.empty(), "a failed reply leaves a reason");
        Require(!ok || client.lastError.empty(), "a good reply leaves no error on a fresh client");
        Require(askResults || (result1 == "untouched" && result2 == "untouched"),
                "results not asked are not set");
    }
    return 0;
}
