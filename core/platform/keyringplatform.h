#pragma once

#include <QString>

#include <optional>

// Whether a keyring service is there to be asked, told before a job is given to QtKeychain,
// whose own answer to a missing one is a failure like any other. One function per system, in
// keyringplatform_posix.cpp and keyringplatform_windows.cpp.

// Why no keyring can answer on this computer (no D-Bus session bus, or no Secret Service and no
// KWallet on it), or nothing when one can be asked.
std::optional<QString> WhyNoKeyringService();
