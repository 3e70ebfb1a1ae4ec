#pragma once

class QMenu;

// Gives the menu separators that every style draws, the first and the last included: Fusion
// draws a separator's line in the middle of its two pixels, where the menu's frame covers it at
// the top and the bottom, so a menu that begins and ends with one shows blank rows there.
void ShowEverySeparator(QMenu *menu);
