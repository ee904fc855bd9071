/*
 * Keeps the two texts of the dialog in step with their starting values until the user edits them,
 * and turns them back into numbers on confirmation. An edited flag per text decides whether a
 * later starting value may overwrite it, and reset clears both flags. Keypad answers pass through
 * the same setters as typed text, so they count as edits and obey the price lock.
 */
#include "product_add_state.h"

#include "core/property_update.h"

#include "core/coro_helpers.h"
#include "core/money.h"
#include "core/number_text.h"
#include "core/ui_messages.h"

#include <QPointer>

#include <cmath>

ProductAddState::ProductAddState(QObject *parent) : QObject(parent) {}

void ProductAddState::setDescription(const QString &description)
{
    updateProperty(this, m_description, description, &ProductAddState::itemChanged);
}

void ProductAddState::setName(const QString &name)
{
    updateProperty(this, m_name, name, &ProductAddState::itemChanged);
}

QString ProductAddState::itemTitle() const
{
    return m_description.isEmpty() ? m_name : m_description;
}

// The text is written directly, not through setQuantityText, so it does not count as an edit. If 3
// arrives after 1, an untouched "1.0" becomes "3.0", while a typed "2" stays.
void ProductAddState::setInitialQuantity(double quantity)
{
    m_initialQuantity = quantity;
    // A starting value that arrives after the texts were written (the
    // dialog shown before its bindings settled) replaces an untouched text.
    if (!m_quantityEdited)
        updateProperty(this, m_quantityText, quantityTextFor(quantity), &ProductAddState::quantityTextChanged);
    emit initialValuesChanged();
}

// Works on a locked price too, as it does not pass through setPriceText.
void ProductAddState::setInitialPrice(double price)
{
    m_initialPrice = price;
    if (!m_priceEdited)
        updateProperty(this, m_priceText, Money::amount(price), &ProductAddState::priceTextChanged);
    emit initialValuesChanged();
}

void ProductAddState::setUseNumericKeyboard(bool use)
{
    updateProperty(this, m_useNumericKeyboard, use, &ProductAddState::optionsChanged);
}

void ProductAddState::setCanEditPrice(bool can)
{
    updateProperty(this, m_canEditPrice, can, &ProductAddState::optionsChanged);
}

void ProductAddState::setQuantityText(const QString &text)
{
    // Writing back the same text returns before the flag is set, so it is not taken for an edit.
    if (text == m_quantityText)
        return;
    m_quantityText = text;
    m_quantityEdited = true;
    emit quantityTextChanged();
}

void ProductAddState::setPriceText(const QString &text)
{
    // A locked price keeps the text it was given.
    if (text == m_priceText || !m_canEditPrice)
        return;
    m_priceText = text;
    m_priceEdited = true;
    emit priceTextChanged();
}

QString ProductAddState::quantityTextFor(double quantity)
{
    return NumberText::fromDouble(quantity);
}

// "2,5" reads as 2.5. Infinite and NaN values give the fallback, but zero and negative numbers are
// returned as read.
double ProductAddState::readNumber(const QString &text, double fallback)
{
    QString normal = text;
    normal.replace(u',', u'.');
    const auto value = NumberText::parseDecimal(normal);
    if (!value || !std::isfinite(*value))
        return fallback;
    return *value;
}

void ProductAddState::reset()
{
    m_quantityText = quantityTextFor(m_initialQuantity);
    m_priceText = Money::amount(m_initialPrice);
    m_quantityEdited = false;
    m_priceEdited = false;
    emit quantityTextChanged();
    emit priceTextChanged();
}

void ProductAddState::add()
{
    // An unreadable quantity counts as 1, whatever the starting quantity was, while an unreadable
    // price falls back to the starting price.
    const double quantity = readNumber(m_quantityText, 1);
    const double price = readNumber(m_priceText, m_initialPrice);
    // The numbers are handed over before closing is requested, so receivers get them while the
    // dialog is still up.
    if (m_onAdd)
        m_onAdd(quantity, price);
    emit added(quantity, price);
    emit closeRequested();
}

void ProductAddState::cancel()
{
    emit closeRequested();
}

void ProductAddState::openQuantityKeypad()
{
    if (m_useNumericKeyboard)
        detached(runKeypad(QStringLiteral("Cantidad"), false), QStringLiteral("Error en el teclado numérico"));
}

void ProductAddState::openPriceKeypad()
{
    if (priceKeypadShown())
        detached(runKeypad(QStringLiteral("Precio"), true), QStringLiteral("Error en el teclado numérico"));
}

QCoro::Task<void> ProductAddState::runKeypad(QString title, bool price)
{
    QPointer<ProductAddState> self(this);
    const auto accepted = co_await showNumericKeyboardModal(true, title);
    // Without an accepted text the field keeps what it had.
    if (!self || !accepted)
        co_return;
    if (price)
        setPriceText(*accepted);
    else
        setQuantityText(*accepted);
}
