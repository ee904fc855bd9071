#pragma once

#include <utility>

// The body of a property's setter: gives `member` the new value and emits
// the property's NOTIFY signal, or does nothing when the value is the same.
template<typename Object, typename T, typename U, typename Signal>
void updateProperty(Object *object, T &member, U &&value, Signal changed)
{
    if (member == value)
        return;
    member = std::forward<U>(value);
    emit(object->*changed)();
}
