#pragma once

#include <functional>

// The sale screen's "round item totals" switch as seen from below the UI
// layer. The sale screen sets the source while its controller is registered;
// with no source the switch reads as off.
namespace RoundingHook {

void setSource(std::function<bool()> source);
void clearSource();
bool roundItemTotals();

} // namespace RoundingHook
