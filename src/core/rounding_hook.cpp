/*
 * Holds one replaceable callback and asks it again at each read of the switch.
 */
#include "rounding_hook.h"

namespace RoundingHook {

namespace {
// Built on first use, so it is ready even for a call made during static initialisation.
std::function<bool()> &source()
{
    static std::function<bool()> fn;
    return fn;
}
} // namespace

void setSource(std::function<bool()> fn)
{
    source() = std::move(fn);
}

void clearSource()
{
    source() = nullptr;
}

bool roundItemTotals()
{
    return source() ? source()() : false;
}

} // namespace RoundingHook
