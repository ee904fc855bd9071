#include "product_add_state.h"

#include "core/coro_helpers.h"
#include "core/number_text.h"
#include "core/ui_messages.h"

#include <QPointer>

#include <cmath>

ProductAddState::ProductAddState(QObject *parent) : QObject(parent) {}

void ProductAddState::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    emit itemChanged();
}

void ProductAddState::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit itemChanged();
}

QString ProductAddState::itemTitle() const
{
    return m_description.isEmpty() ? m_name : m_description;
}

void ProductAddState::setInitialQuantity(double quantity)
{
    m_initialQuantity = quantity;
    // A starting value that arrives after the texts were written (the
    // dialog shown before its bindings settled) replaces an untouched text.
    if (!m_quantityEdited) {
        const QString text = quantityTextFor(quantity);
        if (text != m_quantityText) {
            m_quantityText = text;
            emit quantityTextChanged();
        }
    }
    emit initialValuesChanged();
}

void ProductAddState::setInitialPrice(double price)
{
    m_initialPrice = price;
    if (!m_priceEdited) {
        const QString text = NumberText::money(price);
        if (text != m_priceText) {
            m_priceText = text;
            emit priceTextChanged();
        }
    }
    emit initialValuesChanged();
}

void ProductAddState::setUseNumericKeyboard(bool use)
{
    if (use == m_useNumericKeyboard)
        return;
    m_useNumericKeyboard = use;
    emit optionsChanged();
}

void ProductAddState::setCanEditPrice(bool can)
{
    if (can == m_canEditPrice)
        return;
    m_canEditPrice = can;
    emit optionsChanged();
}

void ProductAddState::setQuantityText(const QString &text)
{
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
    m_priceText = NumberText::money(m_initialPrice);
    m_quantityEdited = false;
    m_priceEdited = false;
    emit quantityTextChanged();
    emit priceTextChanged();
}

void ProductAddState::add()
{
    const double quantity = readNumber(m_quantityText, 1);
    const double price = readNumber(m_priceText, m_initialPrice);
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
    if (!self || !accepted)
        co_return;
    if (price)
        setPriceText(*accepted);
    else
        setQuantityText(*accepted);
}
