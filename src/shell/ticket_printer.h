#pragma once

#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// Prints a stored document's sale ticket: on the printer chosen in the
// settings, or, on a client device without a printer of its own, through
// the shop server. The documents list and the payment screen both print
// through it. It shows its own messages ("Ticket impreso localmente
// correctamente", "Error al imprimir: ..."); its collaborators are looked up
// in the container when it prints.
class TicketPrinter : public QObject
{
    Q_OBJECT

public:
    explicit TicketPrinter(QObject *parent = nullptr);

    // True when the ticket went to the printer or the server.
    QCoro::Task<bool> printTicket(Document document);

    // The company of the ticket's header ("name"/"tradeName" placeholders
    // when none is stored) and the establishment of the preference
    // "establishmentId" (throws when there is no repository).
    static QCoro::Task<Company> currentCompany();
    static QCoro::Task<Establishment> currentEstablishment();

signals:
    // A print started (`busy`, with the step's message and the document's
    // label, "Preparando impresión..." then "Imprimiendo...") or ended.
    void progress(bool busy, const QString &message, const QString &document);

private:
    QCoro::Task<void> printLocally(Document document, QString label);
    QCoro::Task<void> printOnLocalServer(Document document);
};
