/*
 * Turns key presses into the text of a number and tells QML when that text or its validity
 * changes. A key goes through addDigit to the pure rules in KeypadRules, and an accepted result
 * through updateText to setText. The setters share setValidityInput where validity depends on the
 * field, so validChanged follows the change that caused it. A refused key gives back the same text
 * and emits nothing.
 */
#include "numeric_keypad_state.h"

#include "core/property_update.h"

namespace KeypadRules {

QString addKey(const QString &text, const QString &key, bool allowDecimal)
{
    const bool point = key == QStringLiteral(".");
    // isDigit() also accepts digits of other scripts, so the code is limited to ASCII as well.
    const bool digit = key.size() == 1 && key.at(0).isDigit() && key.at(0).unicode() < 128;
    if (!point && !digit)
        return text;
    if (point && !allowDecimal)
        return text;
    if (text == QStringLiteral("0") && key == QStringLiteral("0"))
        return text;
    if (text.isEmpty() && point)
        return QStringLiteral("0.");
    const qsizetype pointAt = text.indexOf(QLatin1Char('.'));
    if (point && pointAt >= 0)
        return text;
    qsizetype digits = 0;
    for (QChar c : text)
        digits += c.isDigit() ? 1 : 0;
    // Digits on both sides of the point count together, so "1234567890" refuses a point too.
    if (digits >= 10)
        return text;
    // With "1.234" the point is at 1 and 5 - 1 - 1 = 3 decimals are present, so another digit is
    // refused.
    if (pointAt >= 0 && text.size() - pointAt - 1 >= 3)
        return text;
    // "0" then "5" gives "5", while "0" then "." goes on to "0.".
    if (text == QStringLiteral("0") && !point)
        return key;
    return text + key;
}

bool isValidValue(const QString &text, bool allowZero)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok)
        return false;
    return value != 0.0 || allowZero;
}

} // namespace KeypadRules

NumericKeypadState::NumericKeypadState(QObject *parent) : QObject(parent) {}

template<typename T>
void NumericKeypadState::setValidityInput(T &member, const T &value, void (NumericKeypadState::*changed)())
{
    if (member == value)
        return;
    // valid() is computed from the members, so it must be read before the assignment to detect a
    // flip.
    const bool wasValid = valid();
    member = value;
    emit (this->*changed)();
    if (valid() != wasValid)
        emit validChanged();
}

void NumericKeypadState::setText(const QString &text)
{
    setValidityInput(m_text, text, &NumericKeypadState::textChanged);
}

void NumericKeypadState::setAllowDecimal(bool allow)
{
    // valid() does not read m_allowDecimal, so no validity comparison is needed here.
    updateProperty(this, m_allowDecimal, allow, &NumericKeypadState::rulesChanged);
}

void NumericKeypadState::setAllowZero(bool allow)
{
    setValidityInput(m_allowZero, allow, &NumericKeypadState::rulesChanged);
}

void NumericKeypadState::addDigit(const QString &key)
{
    const QString next = KeypadRules::addKey(m_text, key, m_allowDecimal);
    if (next != m_text)
        updateText(next);
}

void NumericKeypadState::backspace()
{
    if (!m_text.isEmpty())
        updateText(m_text.chopped(1));
}

void NumericKeypadState::clear()
{
    updateText(QString());
}

void NumericKeypadState::updateText(const QString &text)
{
    setText(text);
    // Emitted last, once text and valid are up to date; a plain write of the text property does
    // not emit it.
    emit edited(text);
}
