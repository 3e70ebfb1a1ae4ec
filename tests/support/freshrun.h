#pragma once

#include "serverprotocols.h"

// What the program's run remembers of servers, the protocol each spoke, begins afresh with each
// session a test makes: a port the system gave one test's server may be given to the next
// test's server, of another protocol.
struct FreshServerMemory {
    FreshServerMemory() { ServerProtocols::OfThisRun() = ServerProtocols(); }
};
