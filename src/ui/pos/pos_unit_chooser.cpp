// The unit chooser request of the sale screen.

#include "pos_unit_chooser.h"

#include <QCoroSignal>
#include <QPointer>

#include <memory>

PosUnitChooser::PosUnitChooser(QObject *parent) : QObject(parent) {}

// Fills the request and announces it. The first two steps keep one answer per request: an open
// request is closed with no choice, so its asker is told before its callback is overwritten. The
// held codes and typed text need no clearing here, because close leaves a fresh State behind.
void PosUnitChooser::openRequest(const Item &item, const QString &title, const QList<ItemUnitType> &units,
                                 const std::optional<ItemUnitType> &currentUnit,
                                 std::function<void(std::optional<ItemUnitType>)> answer)
{
    if (m_state.open)
        close(std::nullopt); // a new request replaces an open one
    m_state.open = true;
    m_state.title = title;
    m_state.itemDescription = item.description.value_or(item.name);
    m_state.purchasePrice = item.purchaseUnitPrice;
    m_state.units = units;
    m_state.currentIndex = 0;
    // With no current unit the first one stands in for it. Of three units where the third sells
    // alike, currentIndex becomes 2; when none does, it stays 0.
    const ItemUnitType current = currentUnit ? *currentUnit : (units.isEmpty() ? ItemUnitType{} : units.first());
    for (int i = 0; i < units.size(); ++i) {
        if (units.at(i).sellsAlike(current)) {
            m_state.currentIndex = i;
            break;
        }
    }
    m_state.answer = std::move(answer);
    emit changed();
    emit opened();
}

void PosUnitChooser::close(std::optional<ItemUnitType> choice)
{
    if (!m_state.open)
        return;
    // Everything still needed is taken out before the reset wipes it. The state is already closed
    // when the answer runs, so an answer that opens a new request does not have it wiped by this
    // call.
    auto answer = std::move(m_state.answer);
    const QStringList codes = m_state.enteredCodes;
    const QString typed = m_state.typed;
    const bool waiting = !waitingText().isEmpty();
    m_state = State{};
    emit changed();
    if (waiting)
        emit waitingChanged();
    if (answer)
        answer(std::move(choice));
    if (!typed.isEmpty())
        emit typedLeft(typed);
    // The asker resumes from a queued call (it adds the chosen unit): the
    // codes typed meanwhile are looked up after that.
    if (!codes.isEmpty())
        QMetaObject::invokeMethod(this, [this, codes] { emit codesEntered(codes); }, Qt::QueuedConnection);
}

QString PosUnitChooser::waitingText() const
{
    // With "111" ahead, "222" ended and "33" being typed, the text is "En espera: 111, 222, 33".
    QStringList codes = m_state.codesAhead + m_state.enteredCodes;
    if (!m_state.typed.isEmpty())
        codes << m_state.typed;
    return codes.isEmpty() ? QString() : QStringLiteral("En espera: ") + codes.join(QStringLiteral(", "));
}

void PosUnitChooser::typeText(const QString &text)
{
    // Blank input alone is dropped, but spaces within or around other characters are kept until
    // enterTyped trims them.
    if (!m_state.open || text.trimmed().isEmpty())
        return;
    m_state.typed += text;
    emit waitingChanged();
}

void PosUnitChooser::eraseTyped()
{
    if (!m_state.open || m_state.typed.isEmpty())
        return;
    m_state.typed.chop(1);
    emit waitingChanged();
}

bool PosUnitChooser::enterTyped()
{
    if (!m_state.open || m_state.typed.trimmed().isEmpty())
        return false;
    m_state.enteredCodes << m_state.typed.trimmed();
    m_state.typed.clear();
    emit waitingChanged();
    return true;
}

void PosUnitChooser::holdTyped(const QString &text)
{
    if (!m_state.open || text.isEmpty())
        return;
    // This text was typed first, so it goes in front: "775" held when "00" is already there gives
    // "77500".
    m_state.typed = text + m_state.typed;
    emit waitingChanged();
}

void PosUnitChooser::showCodesAhead(const QStringList &codes)
{
    if (!m_state.open || m_state.codesAhead == codes)
        return;
    m_state.codesAhead = codes;
    emit waitingChanged();
}

QVariantList PosUnitChooser::units() const
{
    QVariantList out;
    for (int i = 0; i < m_state.units.size(); ++i) {
        const ItemUnitType &unit = m_state.units.at(i);
        // The factor scales only the purchase price; price1 is passed on as it is. A factor of 12
        // and a purchase price of 2.5 give 30 and a factorText of "12.00".
        const double factor = unit.quantityUnit.value_or(1.0);
        out.append(QVariantMap{{QStringLiteral("description"), unit.description.value_or(QString())},
                               {QStringLiteral("unitTypeId"), unit.unitTypeId.value_or(QString())},
                               {QStringLiteral("factor"), factor},
                               {QStringLiteral("factorText"), QString::number(factor, 'f', 2)},
                               {QStringLiteral("purchasePrice"), m_state.purchasePrice * factor},
                               {QStringLiteral("price"), unit.price1.value_or(0.0)},
                               {QStringLiteral("isCurrent"), i == m_state.currentIndex}});
    }
    return out;
}

void PosUnitChooser::chooseUnit(int row)
{
    // A row outside the list is ignored and the chooser stays open.
    if (!m_state.open || row < 0 || row >= m_state.units.size())
        return;
    close(m_state.units.at(row));
}

void PosUnitChooser::cancelUnitChoice()
{
    close(std::nullopt);
}

QCoro::Task<std::optional<ItemUnitType>> PosUnitChooser::ask(Item item, QString title, QList<ItemUnitType> units,
                                                             std::optional<ItemUnitType> currentUnit)
{
    QPointer<PosUnitChooser> self(this);
    // The outer optional is empty until this request is answered; the inner one is empty when it
    // was cancelled. The value is shared with the callback, which may outlive this coroutine.
    auto result = std::make_shared<std::optional<std::optional<ItemUnitType>>>();
    openRequest(item, title, units, currentUnit, [result, self](std::optional<ItemUnitType> choice) {
        *result = std::move(choice);
        // The result is stored before the signal, so the woken coroutine finds it.
        if (self)
            emit self->answered();
    });
    // All requests share the answered signal, so a wake-up may belong to another one. Each asker
    // goes on waiting until its own result is set.
    while (!result->has_value()) {
        co_await qCoro(this, &PosUnitChooser::answered);
        if (!self)
            co_return std::nullopt;
    }
    co_return **result;
}
