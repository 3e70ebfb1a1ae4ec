#include "keyringplatform.h"

// The Credential Manager is part of every Windows this runs on.
std::optional<QString> WhyNoKeyringService()
{
    return std::nullopt;
}
