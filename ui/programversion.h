#pragma once

#include <QString>

// The version of both programs as major "." minor "." revision, in decimal: "0.0.1" for this
// release.
QString VersionText();

// Who holds the copyright and the terms the programs come under, in lines ending in line feeds,
// as --version gives them after the version.
QString CopyrightAndLicence();

// The licence's name in short, for the About window: "Free software under the GNU GPL 3 or later".
QString LicenceInShort();
