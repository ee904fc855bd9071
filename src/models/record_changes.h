#pragma once

#include <optional>
#include <type_traits>

// The fields a copy of a record may replace. A record's `Changes` declares
// one `Change` per field it lets a caller replace, each naming the member it
// replaces:
//
//     struct Changes {
//         Change<&Cash::state> state;
//         Change<&Cash::updatedAt> updatedAt;
//     };
//
// A Change is the new value, or none to keep the member as it is; it reads
// and assigns like a std::optional of the member's value type (an optional
// member takes a plain value: none always keeps it). The record's copyWith
// hands its changes to withChanges, which applies each to its own member.

namespace record_changes {

template<typename T>
struct Unwrapped
{
    using type = T;
};
template<typename T>
struct Unwrapped<std::optional<T>>
{
    using type = T;
};

template<typename M>
struct MemberOf;
template<typename R, typename T>
struct MemberOf<T R::*>
{
    using Record = R;
    using Value = typename Unwrapped<T>::type;
};

} // namespace record_changes

template<auto Member>
struct Change : std::optional<typename record_changes::MemberOf<decltype(Member)>::Value>
{
    using Value = typename record_changes::MemberOf<decltype(Member)>::Value;
    using std::optional<Value>::optional;
    using std::optional<Value>::operator=;
    // A plain value (std::optional takes a number or a flag only through a
    // temporary optional, which would make `change = false` ambiguous here).
    Change &operator=(const Value &value)
    {
        static_cast<std::optional<Value> &>(*this) = value;
        return *this;
    }

    // Writes the new value, when there is one, into the record's member.
    template<typename R>
    void applyTo(R &record) const
    {
        if (this->has_value())
            record.*Member = **this;
    }
};

// `record` with every given change applied.
template<typename R, auto... Members>
R withChanges(R record, const Change<Members> &...changes)
{
    (changes.applyTo(record), ...);
    return record;
}
