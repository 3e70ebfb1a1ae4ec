#pragma once

#include <QString>

// The version of both programs as major "." minor "." revision, in decimal: "0.0.1" for this
// release.
QString VersionText();
