#pragma once

#include <utility>

// The answer of a dialog or a scanner, of which only the first one counts.
template<typename T>
class FirstAnswer
{
public:
    bool isGiven() const { return m_given; }
    const T &value() const { return m_value; }

    // Takes `value` unless an answer was given before; gives whether it was
    // taken.
    bool give(T value)
    {
        if (m_given)
            return false;
        m_given = true;
        m_value = std::move(value);
        return true;
    }

private:
    bool m_given = false;
    T m_value{};
};
