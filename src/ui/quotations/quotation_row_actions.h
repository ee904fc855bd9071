#pragma once

#include "models/quotation.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QuotationsController;
class RouteAnswer;

// The actions on a listed quotation (lines, edit, PDF A4 or ticket, share,
// print, annul) and the way to the quotation form, whose answer reloads the
// list after a save. Owned by the QuotationsController and reached from QML
// as its `actions`; the files and the lines dialog are the list's parts.
class QuotationRowActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de QuotationsController")

public:
    explicit QuotationRowActions(QuotationsController *owner);

    // A card or row action on the listed quotation whose id is `quotationId`
    // (the row's "id"); one no longer listed is left alone. By id, not by
    // position: rows shift under an open menu when the list is read again.
    Q_INVOKABLE void handleQuotationAction(qint64 quotationId, const QString &action);
    void handleQuotationAction(const Quotation &quotation, const QString &action);
    QCoro::Task<void> anularQuotation(qint64 id);
    QCoro::Task<void> editQuotation(Quotation quotation);
    QCoro::Task<void> goToCreateQuotationTask();
    Q_INVOKABLE void goToCreateQuotation();
    // The form's answer when it closes (true after a save). The route
    // leaving the stack without an answer counts as false.
    Q_INVOKABLE void finishForm(bool result);

private:
    QCoro::Task<void> openForm(QVariantMap arguments);

    QuotationsController *m_owner;
    RouteAnswer *m_form;
};
