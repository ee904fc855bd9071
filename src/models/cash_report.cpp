/*
 * Reads a served cash report, writes it again and works out its totals. Reading is strict: the
 * required helpers throw for a missing or wrong value, where other readers would use a default, so
 * a report is returned complete or not at all. The summaries use these helpers through their field
 * tables, while the session, company and establishment use their own readers. Totals are computed
 * from the payment methods and documents on demand, and the CashSales rules decide which documents
 * count as sales.
 */
#include "cash_report.h"

#include "app_exception.h"
#include "core/money.h"
#include "record_fields.h"

namespace {

using namespace fields;

QVariant required(const QVariant &v, const QString &key)
{
    // Checked before the kind of value, so that an absent key gets its own message and is not
    // reported as a value of the wrong kind.
    if (isNullValue(v))
        throw FormatException(QStringLiteral("Falta el valor de \"") + key + QLatin1Char('"'));
    return v;
}

QString requiredText(const QVariant &value, const QString &key)
{
    const QVariant v = required(value, key);
    if (!isTextValue(v))
        throwShapeError(key, "un texto");
    return v.toString();
}

qint64 requiredInt(const QVariant &value, const QString &key)
{
    const QVariant v = required(value, key);
    if (!isIntValue(v))
        throwShapeError(key, "un número entero");
    return v.toLongLong();
}

double requiredNumber(const QVariant &value, const QString &key)
{
    const QVariant v = required(value, key);
    // A whole amount may arrive as an integer, so 100 is accepted and becomes 100.0; the text
    // "100" is refused.
    if (isIntValue(v))
        return double(v.toLongLong());
    if (!isDoubleValue(v))
        throwShapeError(key, "un número");
    return requireFinite(v.toDouble(), key);
}

DateTime requiredDate(const QVariant &value, const QString &key)
{
    const QString text = requiredText(value, key);
    const std::optional<DateTime> d = DateTime::parseIso(text);
    // The text check has already passed, so this error can quote the value that is not a date.
    if (!d)
        throw FormatException(QStringLiteral("Fecha inválida en \"") + key + QStringLiteral("\": ") + text);
    return *d;
}

QVariantMap requiredMap(const QVariantMap &map, const QString &key)
{
    const QVariant v = required(map.value(key), key);
    if (!isMapValue(v))
        throwShapeError(key, "un objeto");
    return toVariantMap(v);
}

template<typename T>
QList<T> requiredList(const QVariantMap &map, const QString &key)
{
    // An empty list is valid, for a session without sales, but a missing one is not. An element
    // that its own fromMap rejects ends the whole read.
    const QVariant v = required(map.value(key), key);
    if (!isListValue(v))
        throwShapeError(key, "una lista");
    QList<T> out;
    for (const QVariant &e : v.toList()) {
        if (!isMapValue(e))
            throwShapeError(key, "una lista de objetos");
        out.append(T::fromMap(toVariantMap(e)));
    }
    return out;
}

QVariantMap timeBlock(Cash::Duration d)
{
    // 3723 seconds gives 1, 2 and 3, the total 3723 and the text "01:02:03". The reader in Cash
    // looks at total_seconds first, so that key decides the time when a report is read back.
    const qint64 total = d.count();
    QVariantMap m;
    m.insert(QStringLiteral("hours"), total / 3600);
    m.insert(QStringLiteral("minutes"), total % 3600 / 60);
    m.insert(QStringLiteral("seconds"), total % 60);
    m.insert(QStringLiteral("total_seconds"), total);
    m.insert(QStringLiteral("string"), Cash::durationToString(d));
    return m;
}

// Carries only what the report shows: the session's ids, reference number and links are not in it,
// so a Cash read back from this block does not have them.
QVariantMap sessionBlock(const Cash &cash)
{
    QVariantMap m;
    m.insert(QStringLiteral("date_opening"), isoText(cash.dateOpening));
    m.insert(QStringLiteral("time_opening"), timeBlock(cash.timeOpening));
    m.insert(QStringLiteral("date_closed"), isoText(cash.dateClosed));
    m.insert(QStringLiteral("time_closed"), cash.timeClosed ? QVariant(timeBlock(*cash.timeClosed)) : QVariant());
    // Cash reads exactly the word "Aperturada" as open; changing it here alone would make open
    // sessions read as closed.
    m.insert(QStringLiteral("state"), cash.state ? QStringLiteral("Aperturada") : QStringLiteral("Cerrada"));
    m.insert(QStringLiteral("beginning_balance"), cash.beginningBalance);
    m.insert(QStringLiteral("final_balance"), cash.finalBalance);
    m.insert(QStringLiteral("income"), cash.income);
    return m;
}

// Every value of a summary is required; the JSON form writes it as read.
template<typename R>
Field<R> summaryText(const QString &key, QString R::*member)
{
    // With requiredText as the reader, a missing value throws instead of leaving the member at its
    // default.
    return make(key, member, requiredText, asHeld);
}

template<typename R>
Field<R> summaryNumber(const QString &key, double R::*member)
{
    return make(key, member, requiredNumber, asHeld);
}

// The total of the cash method ("01"), or of every other method.
double methodTotal(const QList<PaymentMethodSummary> &methods, bool cash)
{
    double sum = 0.0;
    for (const PaymentMethodSummary &p : methods)
        if ((p.paymentMethodType == QLatin1String("01")) == cash)
            sum += p.total;
    return sum;
}

using D = DocumentSummary;

// The two state fields are optional so that rows without them can still be read; countsAsSale and
// stateMark then handle their absence. The other fields are required.
const FieldTable<DocumentSummary> kDocumentSummaryFields{
    summaryText("status", &D::status),
    optText("state_type_id", &D::stateTypeId),
    optText("state_type_description", &D::stateDescription),
    summaryText("transaction_type", &D::transactionType),
    summaryText("document_type", &D::documentType),
    summaryText("series", &D::series),
    make("number", &D::number, requiredInt, asHeld),
    make("issue_date", &D::issueDate, requiredDate, asIso),
    summaryText("customer", &D::customer),
    summaryText("currency", &D::currency),
    summaryNumber("total", &D::total),
};

using P = PaymentMethodSummary;

const FieldTable<PaymentMethodSummary> kPaymentSummaryFields{
    summaryText("payment_method_type", &P::paymentMethodType),
    summaryText("description", &P::description),
    summaryNumber("total", &P::total),
};

} // namespace

const QStringList &CashSales::countedStates()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // later use.
    static const QStringList states{QStringLiteral("01"), QStringLiteral("03"), QStringLiteral("05"),
                                    QStringLiteral("07")};
    return states;
}

QString CashSales::feeReceiptType()
{
    return QStringLiteral("14");
}

bool CashSales::isCountedState(const QString &stateTypeId)
{
    // The codes are compared as text, so "5" does not match "05".
    return countedStates().contains(stateTypeId);
}

bool CashSales::isFeeReceipt(const std::optional<QString> &documentTypeId)
{
    // A document without a type is not taken for a fee receipt.
    return documentTypeId && *documentTypeId == feeReceiptType();
}

bool DocumentSummary::countsAsSale() const
{
    // The transaction type is "Honorarios" exactly for a fee receipt.
    if (transactionType == QLatin1String("Honorarios"))
        return false;
    // A row without a state code is counted, because nothing says it should be left out. The fee
    // receipt test comes first, so such a receipt is refused whatever its state.
    return !stateTypeId || CashSales::isCountedState(*stateTypeId);
}

QString DocumentSummary::stateMark() const
{
    // A row without its state code (an older shop server's) cannot say.
    if (countsAsSale() || !stateTypeId)
        return QString();
    // A state "11" described as " Anulado " gives "ANULADO"; with a missing or blank description
    // the mark is "11".
    if (stateDescription && !stateDescription->trimmed().isEmpty())
        return stateDescription->trimmed().toUpper();
    // Never the "Registrado" that status falls back to: the code says more.
    return stateTypeId->trimmed();
}

QString DocumentSummary::amountText() const
{
    const QString code = currency.trimmed();
    // A blank currency is shown as PEN. The codes are compared with their case, so "usd" would
    // miss the next test and be shown as its own prefix.
    if (code.isEmpty() || code == QLatin1String("PEN"))
        return Money::text(total);
    if (code == QLatin1String("USD"))
        return QStringLiteral("US$ ") + Money::amount(total);
    return code + QLatin1Char(' ') + Money::amount(total);
}

const FieldTable<DocumentSummary> &DocumentSummary::fieldTable() { return kDocumentSummaryFields; }
const FieldTable<PaymentMethodSummary> &PaymentMethodSummary::fieldTable() { return kPaymentSummaryFields; }
template struct MapRecord<DocumentSummary>;
template struct MapRecord<PaymentMethodSummary>;

CashReport CashReport::fromMap(const QVariantMap &map)
{
    // The "summary" block that toMap writes is not read: its figures follow from the session and
    // the payment methods.
    CashReport r;
    r.cash = Cash::fromMap(requiredMap(map, QStringLiteral("cash")));
    r.company = Company::fromMap(requiredMap(map, QStringLiteral("company")));
    r.establishment = Establishment::fromMap(requiredMap(map, QStringLiteral("establishment")));
    r.seller = requiredText(map.value(QStringLiteral("seller")), QStringLiteral("seller"));
    r.paymentMethods = requiredList<PaymentMethodSummary>(map, QStringLiteral("payment_methods"));
    r.documents = requiredList<DocumentSummary>(map, QStringLiteral("documents"));
    r.reportDate = requiredDate(map.value(QStringLiteral("report_date")), QStringLiteral("report_date"));
    const QVariant sales = map.value(QStringLiteral("session_sales"));
    // Absent or null leaves sessionSales empty, which totalSales needs in order to choose its
    // fallback; any other value must be a number.
    if (!isNullValue(sales))
        r.sessionSales = requiredNumber(sales, QStringLiteral("session_sales"));
    return r;
}

QVariantMap CashReport::toMap() const
{
    const double cashTotal = totalCash();
    const double wallets = totalDigitalWallets();

    QVariantMap summary;
    // The opening balance is listed on its own and is not part of the totals below. Cash outflow
    // and money in banks are written as a fixed 0, so total_efectivo equals ingreso_efectivo. With
    // 100 in cash and 50 by other methods, total_caja is 150.
    summary.insert(QStringLiteral("saldo_inicial"), cash.beginningBalance);
    summary.insert(QStringLiteral("ingreso_efectivo"), cashTotal);
    summary.insert(QStringLiteral("egreso_efectivo"), 0.0);
    summary.insert(QStringLiteral("total_efectivo"), cashTotal);
    summary.insert(QStringLiteral("billeteras_digitales"), wallets);
    summary.insert(QStringLiteral("dinero_en_bancos"), 0.0);
    summary.insert(QStringLiteral("total_caja"), cashTotal + wallets);

    QVariantMap m;
    m.insert(QStringLiteral("company"), company.toShopMap());
    m.insert(QStringLiteral("establishment"), establishment.toMapForApiLocal());
    m.insert(QStringLiteral("seller"), seller);
    m.insert(QStringLiteral("cash"), sessionBlock(cash));
    m.insert(QStringLiteral("summary"), summary);
    m.insert(QStringLiteral("payment_methods"), writeEach(paymentMethods, &PaymentMethodSummary::toMap));
    m.insert(QStringLiteral("documents"), writeEach(documents, &DocumentSummary::toMap));
    m.insert(QStringLiteral("report_date"), isoText(reportDate));
    // Written only when known, so that a reader can tell a session with sales of 0 from one
    // without the figure.
    if (sessionSales)
        m.insert(QStringLiteral("session_sales"), *sessionSales);
    return m;
}

double CashReport::totalCash() const
{
    return methodTotal(paymentMethods, true);
}

double CashReport::totalDigitalWallets() const
{
    return methodTotal(paymentMethods, false);
}

double CashReport::totalSales() const
{
    // The served figure wins whenever it is present, even at 0. Without it the documents are added
    // up by transaction type alone: "Venta" rows of 40 and 60 beside an "Honorarios" row of 25
    // give 100.
    if (sessionSales)
        return *sessionSales;
    double sum = 0.0;
    for (const DocumentSummary &d : documents)
        if (d.transactionType == QLatin1String("Venta"))
            sum += d.total;
    return sum;
}
