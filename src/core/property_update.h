#pragma once

#include <utility>

// The body of a property's setter: gives `member` the new value and emits
// the property's NOTIFY signal (`changed`, a signal of `object` without
// arguments), or does nothing when the value is the same. Gives whether the
// value changed.
template<typename Object, typename T, typename U, typename Signal>
bool updateProperty(Object *object, T &member, U &&value, Signal changed)
{
    if (member == value)
        return false;
    member = std::forward<U>(value);
    (object->*changed)(); // the NOTIFY signal
    return true;
}
