#pragma once

// A property's setter: stores `value` in `field` and emits `changed` (a
// signal of `object` taking no argument) when they differ. Gives whether
// the value changed.
template<typename Object, typename Field, typename Value, typename Signal>
bool setAndNotify(Object *object, Field &field, const Value &value, Signal changed)
{
    if (field == value)
        return false;
    field = value;
    (object->*changed)();
    return true;
}
