/*
 * Lays out the cash session report as ESC/POS bytes, from the heading through the balances,
 * payment methods and document list to the paper cut. The short overload picks which documents are
 * listed and passes the whole report along, so the document count still covers the full list. The
 * layout appends to one builder in printing order, which makes the order of the statements the
 * order on paper. Small helpers cut texts to fit their columns, and the widths in a row add up to
 * 12.
 */
#include "receipt_cash_report.h"

#include "receipt_layout.h"

using namespace ReceiptLayout;

// Takes the first usable value: the reference number, then the local id, then the remote id. With
// none of them the result is empty, and the ticket prints N/A in its place.
QString CashReportReceipt::sessionReference(const Cash &cash)
{
    if (cash.referenceNumber) {
        const QString reference = cash.referenceNumber->trimmed();
        // A reference holding the word "null" in any letter case is treated as missing, as is one
        // of blanks only.
        if (!reference.isEmpty() && reference.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0)
            return reference;
    }
    if (cash.id)
        return QString::number(*cash.id);
    if (cash.remoteId)
        return QString::number(*cash.remoteId);
    return QString();
}

QString CashReportReceipt::shortenDocumentType(const QString &type)
{
    static const QHash<QString, QString> shortNames = {
        {QStringLiteral("FACTURA"), QStringLiteral("FACT")},
        {QStringLiteral("BOLETA"), QStringLiteral("BOL")},
        {QStringLiteral("NOTA DE VENTA"), QStringLiteral("NV")},
        {QStringLiteral("NOTA DE CREDITO"), QStringLiteral("NC")},
        {QStringLiteral("NOTA DE DEBITO"), QStringLiteral("ND")},
        {QStringLiteral("GUIA DE REMISION"), QStringLiteral("GR")},
    };
    // The lookup is exact, so case and accents matter. A type not in the table is cut to six
    // characters: "COTIZACION" becomes "COTIZA".
    if (auto it = shortNames.constFind(type); it != shortNames.constEnd())
        return *it;
    return type.size() > 6 ? type.left(6) : type;
}

QString CashReportReceipt::shortenSeries(const QString &series)
{
    // The result has at most six characters: "F001" stays whole, while "SERIE01" becomes "SERI..".
    return series.size() <= 6 ? series : series.left(4) + QStringLiteral("..");
}

QString CashReportReceipt::shortenText(const QString &text)
{
    // The dots count towards the limit of 20: a text of 21 characters keeps its first 17 and gains
    // three dots.
    return text.size() <= 20 ? text : text.left(17) + QStringLiteral("...");
}

QByteArray CashReportReceipt::generateCashReportTicketData(const CashReport &report)
{
    // mid() copes with a list shorter than the limit and then returns all of it.
    return generateCashReportTicketData(report.documents.mid(0, maxListedDocuments), report);
}

QByteArray CashReportReceipt::generateCashReportTicketData(const QList<DocumentSummary> &documents,
                                                           const CashReport &report)
{
    EscPosBuilder b;
    const Cash &cash = report.cash;
    const double totalSales = report.totalSales();

    b.text(QStringLiteral("REPORTE DE CAJA"), Style::strong(Align::Center, 2, 2), 1);
    b.rule();
    b.text(fold(report.company.name.toUpper()), Style::strong(Align::Center), 1);
    b.text(QStringLiteral("RUC ") + report.company.number.value_or(QString()), Style::normal(Align::Center), 1);
    b.text(fold(report.establishment.description), Style::normal(Align::Center), 1);
    b.rule();

    b.row({col(fold(QStringLiteral("CAJA:")), 4, Style::strong()),
           col([&] {
                   const QString reference = sessionReference(cash);
                   return reference.isEmpty() ? QStringLiteral("N/A") : reference;
               }(), 8, Style::normal())});
    b.row({col(fold(QStringLiteral("USUARIO:")), 4, Style::strong()), col(fold(report.seller), 8, Style::normal())});
    b.row({col(fold(QStringLiteral("APERTURA:")), 4, Style::strong()),
           col(formatDate(cash.dateOpening, QStringLiteral("dd/MM/yy HH:mm")), 8, Style::normal())});
    // A session without a closing date simply has no such row.
    if (cash.dateClosed) {
        b.row({col(fold(QStringLiteral("CIERRE:")), 4, Style::strong()),
               col(formatDate(*cash.dateClosed, QStringLiteral("dd/MM/yy HH:mm")), 8, Style::normal())});
    }
    b.rule();
    b.text(QStringLiteral("RESUMEN FINANCIERO"), Style::strong(Align::Center), 1);

    // The amount takes what the label leaves of the 12 columns: a label width of 8 leaves 4, a
    // width of 6 leaves 6.
    const auto amountRow = [&](const QString &label, double amount, int labelWidth, bool bold) {
        const Style left = bold ? Style::strong() : Style::normal();
        const Style right = bold ? Style::strong(Align::Right) : Style::normal(Align::Right);
        b.row({col(fold(label), labelWidth, left), col(money(amount), 12 - labelWidth, right)});
    };
    amountRow(QStringLiteral("SALDO INICIAL:"), cash.beginningBalance, 6, true);
    // While cash.state is set the balance is worked out from the sales, so an opening balance of
    // 100 with sales of 250 prints 350. Otherwise the stored final balance is printed. The income
    // row below makes the same choice.
    amountRow(QStringLiteral("SALDO FINAL:"), cash.state ? cash.beginningBalance + totalSales : cash.finalBalance, 6,
              true);
    amountRow(QStringLiteral("INGRESOS:"), cash.state ? totalSales : cash.income, 6, true);
    amountRow(QStringLiteral("TOTAL VENTAS:"), totalSales, 6, true);
    b.rule();

    if (!report.paymentMethods.isEmpty()) {
        b.text(QStringLiteral("METODOS DE PAGO"), Style::strong(Align::Center), 1);
        double cashSum = 0.0;
        double banks = 0.0;
        double wallets = 0.0;
        for (const PaymentMethodSummary &m : report.paymentMethods) {
            amountRow(m.description, m.total, 8, false);
            const QString &code = m.paymentMethodType;
            // Sorts the total of each method into three sums by its code. An empty or unlisted
            // code falls into the last one, so no amount is dropped: 50 under "01", 30 under "03"
            // and 20 under "05" give 50, 30 and 20.
            if (code == QLatin1String("01"))
                cashSum += m.total;
            else if (code == QLatin1String("02") || code == QLatin1String("03") || code == QLatin1String("04")
                     || code == QLatin1String("06"))
                banks += m.total;
            else
                wallets += m.total;
        }
        b.rule();
        amountRow(QStringLiteral("EFECTIVO:"), cashSum, 8, true);
        amountRow(QStringLiteral("BANCOS:"), banks, 8, true);
        // Cash and banks are printed even at zero; this row appears only with a positive sum.
        if (wallets > 0)
            amountRow(QStringLiteral("BILLETERAS:"), wallets, 8, true);
        b.rule();
        // Taken from the report rather than from the three sums, so regrouping the codes above
        // does not change it.
        amountRow(QStringLiteral("TOTAL:"), report.totalCash(), 8, true);
        b.rule();
    }

    // Counts the report's whole list, not the part printed below: with 40 documents and 15 listed,
    // this says 40 and the heading says 1-15.
    b.row({col(fold(QStringLiteral("TOTAL DOCUMENTOS:")), 6, Style::strong()),
           col(QString::number(report.documents.size()), 6, Style::strong(Align::Right))});

    if (!documents.isEmpty()) {
        b.feed(1);
        b.text(QStringLiteral("DOCUMENTOS 1-%1").arg(documents.size()), Style::strong(Align::Center), 1);
        b.rule();
        for (int i = 0; i < documents.size(); ++i) {
            const DocumentSummary &d = documents[i];
            // Three columns of 4, for example "1. FACT", "F001-25" and the amount.
            b.row({col(QString::number(i + 1) + QStringLiteral(". ") + shortenDocumentType(d.documentType), 4,
                       Style::normal()),
                   col(shortenSeries(d.series) + QLatin1Char('-') + QString::number(d.number), 4, Style::normal()),
                   col(d.amountText(), 4, Style::normal(Align::Right))});
            // A document the session's sales leave out says why, beside its customer.
            const QString mark = d.stateMark();
            // Without a mark the customer has the full width; with one it gives up 4 of its 12
            // columns.
            if (mark.isEmpty())
                b.row({col(fold(shortenText(d.customer)), 12, Style::normal())});
            else
                b.row({col(fold(shortenText(d.customer)), 8, Style::normal()),
                       col(fold(mark), 4, Style::strong(Align::Right))});
            // Rules go between entries only, since the one after the list closes the last entry.
            if (i + 1 < documents.size())
                b.rule();
        }
    } else {
        b.feed(1);
        b.text(QStringLiteral("RESUMEN DE DOCUMENTOS"), Style::strong(Align::Center), 1);
        b.rule();
    }

    b.rule();
    b.feed(2);
    b.text(fold(QStringLiteral("Reporte generado:")), Style::normal(Align::Center));
    b.text(formatDate(report.reportDate, QStringLiteral("dd/MM/yyyy HH:mm")), Style::normal(Align::Center));
    b.feed(1);
    b.text(fold(QStringLiteral("Sistema Zorvane POS")), Style::normal(Align::Center));
    // Moves the last lines past the cutter before the paper is cut.
    b.feed(2);
    b.cut();
    return b.bytes();
}
