#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The rules of the on-screen numeric keypad: at most 10 digits and 3
// decimals, no second point, a leading zero replaced by the next digit.
namespace KeypadRules {
// The text after pressing `key` ("0".."9" or ".") on `text`; the same text
// when the key breaks a limit.
QString addKey(const QString &text, const QString &key, bool allowDecimal);
// Not empty once trimmed, a number, and not 0 unless `allowZero`.
bool isValidValue(const QString &text, bool allowZero);
} // namespace KeypadRules

// The keypad's own value while its dialog is open (the view `NumericKeyboard`).
class NumericKeypadState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool allowDecimal READ allowDecimal WRITE setAllowDecimal NOTIFY rulesChanged)
    Q_PROPERTY(bool allowZero READ allowZero WRITE setAllowZero NOTIFY rulesChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY textChanged)

public:
    explicit NumericKeypadState(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool allowDecimal() const { return m_allowDecimal; }
    void setAllowDecimal(bool allow);
    bool allowZero() const { return m_allowZero; }
    void setAllowZero(bool allow);
    bool valid() const { return KeypadRules::isValidValue(m_text, m_allowZero); }
    // The text, or "0" while it is empty.
    QString displayText() const { return m_text.isEmpty() ? QStringLiteral("0") : m_text; }

    Q_INVOKABLE void addDigit(const QString &key);
    Q_INVOKABLE void backspace();
    Q_INVOKABLE void clear();

signals:
    void textChanged();
    void rulesChanged();
    void validChanged();
    // Every change made by a key, backspace or clear, with the new text.
    void edited(const QString &text);

private:
    // Sets what `valid` reads, announcing `changed` and, when it flips,
    // validChanged.
    template<typename T>
    void setValidityInput(T &member, const T &value, void (NumericKeypadState::*changed)());

    void updateText(const QString &text);

    QString m_text;
    bool m_allowDecimal = true;
    bool m_allowZero = false;
};
