/*
 * Stores a form field's text and error; clear() goes through both setters, so each value's change
 * signal is left to updateProperty.
 */
#include "form_field.h"

#include "core/property_update.h"

FormField::FormField(QObject *parent)
    : QObject(parent)
{
}

void FormField::setText(const QString &text)
{
    updateProperty(this, m_text, text, &FormField::textChanged);
}

void FormField::setError(const QString &error)
{
    updateProperty(this, m_error, error, &FormField::errorChanged);
}

void FormField::clear()
{
    setText(QString());
    setError(QString());
}
