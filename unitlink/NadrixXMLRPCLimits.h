// How long a call waits on the unit and how much of a reply it accepts. The waits are variables so that tests
// can reach the time-out paths without waiting minutes; the program never changes them.
#pragma once

#include <cstddef>

struct NadrixXMLRPCLimits
{
    // Wait for the first byte of the reply (a unit may take long to run a command before it answers), and
    // again, from then on, for the whole reply to arrive.
    long replyWaitSeconds = 120;
    // Time-out of the request write and of each wait for a further chunk of the reply.
    long transferSeconds = 5;
};

// A connection is waited for in this many one-second steps.
constexpr int NadrixXMLRPCConnectWaits = 10;

// The limits every call uses.
NadrixXMLRPCLimits& GetNadrixXMLRPCLimits();

// A reply that has not ended after this many bytes is treated as a broken stream rather than read for ever.
// Real replies are a few hundred bytes.
constexpr size_t NadrixXMLRPCMaxReplyBytes = 1024 * 1024;
