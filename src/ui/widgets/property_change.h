#pragma once

#include <utility>

// The first step of a property's setter: `member` takes `value` unless it
// holds an equal value already. Gives whether it changed, so that the setter
// announces the change only then:
//     if (assignIfChanged(m_phone, phone))
//         emit headerChanged();
template<typename T, typename U>
bool assignIfChanged(T &member, U &&value)
{
    if (member == value)
        return false;
    member = std::forward<U>(value);
    return true;
}
