#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One text field of a form: what the user typed (the view writes `text` on
// every keystroke) and the message shown under it ("" when none; set by the
// form's validation). Forms expose their fields as CONSTANT properties, so
// the view binds `form.name.text` and `form.name.error`.
class FormField : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de un formulario")

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit FormField(QObject *parent);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString error() const { return m_error; }
    void setError(const QString &error);

    QString trimmed() const { return m_text.trimmed(); }
    bool isBlank() const { return trimmed().isEmpty(); }
    // Empties the text and the error.
    void clear();

signals:
    void textChanged();
    void errorChanged();

private:
    QString m_text;
    QString m_error;
};
