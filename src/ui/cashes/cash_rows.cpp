/*
 * Turns cash sessions into the maps the views show: raw values next to ready-made texts for dates
 * and money. Both row and summaryAmounts take the sales figure from CashRows::sales, so a list
 * entry and the summary agree on it when given the same session and active report. Nothing is kept
 * between calls.
 */
#include "cash_rows.h"

#include "ui/widgets/record_maps.h"

#include "core/money.h"


namespace {

QString localMinutes(const DateTime &at)
{
    return at.toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QVariantMap cashToMap(const Cash &cash)
{
    QVariantMap map = RecordMaps::withIds(cash);
    map.insert(QStringLiteral("userId"), cash.userId);
    map.insert(QStringLiteral("user"), cash.user);
    map.insert(QStringLiteral("dateOpening"), localMinutes(cash.dateOpening));
    // The keys dateClosed and referenceNumber are left out when the session has no value for them,
    // so readers must allow for their absence.
    if (cash.dateClosed)
        map.insert(QStringLiteral("dateClosed"), localMinutes(*cash.dateClosed));
    map.insert(QStringLiteral("beginningBalance"), cash.beginningBalance);
    map.insert(QStringLiteral("finalBalance"), cash.finalBalance);
    map.insert(QStringLiteral("income"), cash.income);
    map.insert(QStringLiteral("state"), cash.state);
    if (cash.referenceNumber)
        map.insert(QStringLiteral("referenceNumber"), *cash.referenceNumber);
    map.insert(QStringLiteral("syncStatus"), cash.syncStatus);
    return map;
}

// "dd/MM/yyyy", then " HH:mm" of the stored time of day when there is one.
QString dayAndTime(const DateTime &date, std::optional<Cash::Duration> timeOfDay)
{
    QString text = date.toQDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
    if (timeOfDay) {
        // The clock time comes from the stored duration, not from `date`. 45296 seconds give hour
        // 12 and minute 754 % 60 = 34, so " 12:34"; 90000 seconds wrap past midnight to " 01:00".
        const qint64 seconds = timeOfDay->count();
        const qint64 hours = (seconds / 3600) % 24;
        const qint64 minutes = (seconds / 60) % 60;
        text += QStringLiteral(" %1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
    }
    return text;
}

QString fullDateTime(const DateTime &date)
{
    return date.toQDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

// Picks the best figure at hand: `income` when `state` is false, otherwise the session's own
// sales, then the active report's total if it belongs to this session, and `income` as the last
// resort.
double CashRows::sales(const Cash &cash, const std::optional<CashReport> &activeReport)
{
    if (!cash.state)
        return cash.income;
    if (cash.sales)
        return *cash.sales;
    // Testing cash.id first matters: two empty optionals compare equal, so a session without an id
    // would otherwise match a report without one.
    if (activeReport && cash.id && activeReport->cash.id == cash.id)
        return activeReport->totalSales();
    return cash.income;
}

QVariantMap CashRows::row(const Cash &cash, const std::optional<CashReport> &activeReport)
{
    QVariantMap row = cashToMap(cash);
    const double sales = CashRows::sales(cash, activeReport);
    // With `state` true, an opening balance of 100 and sales of 50 give 150; otherwise the stored
    // final balance is used.
    const double balance = cash.state ? cash.beginningBalance + sales : cash.finalBalance;
    row.insert(QStringLiteral("openingText"), dayAndTime(cash.dateOpening, cash.timeOpening));
    // Unlike dateClosed, the closing texts are present in every row, empty when there is no
    // closing date.
    row.insert(QStringLiteral("closingText"),
               cash.dateClosed ? dayAndTime(*cash.dateClosed, cash.timeClosed) : QString());
    row.insert(QStringLiteral("openingDateTimeText"), fullDateTime(cash.dateOpening));
    row.insert(QStringLiteral("closingDateTimeText"), cash.dateClosed ? fullDateTime(*cash.dateClosed) : QString());
    row.insert(QStringLiteral("sales"), sales);
    row.insert(QStringLiteral("balance"), balance);
    row.insert(QStringLiteral("beginningBalanceText"), Money::text(cash.beginningBalance));
    row.insert(QStringLiteral("salesText"), Money::text(sales));
    row.insert(QStringLiteral("balanceText"), Money::text(balance));
    return row;
}

QVariantMap CashRows::summaryAmounts(const std::optional<CashReport> &activeReport, const std::optional<Cash> &shown)
{
    const double opening = shown ? shown->beginningBalance : 0.0;
    const double sales = shown ? CashRows::sales(*shown, activeReport) : 0.0;
    double cash = 0, yape = 0, plin = 0;
    if (activeReport) {
        for (const PaymentMethodSummary &method : activeReport->paymentMethods) {
            // The three tests are independent, so an entry counts in each total it matches, and
            // one matching none is left out. The three amounts therefore need not add up to the
            // sales.
            if (method.paymentMethodType == QStringLiteral("01"))
                cash += method.total;
            if (method.description.contains(QStringLiteral("yape"), Qt::CaseInsensitive))
                yape += method.total;
            if (method.description.contains(QStringLiteral("plin"), Qt::CaseInsensitive))
                plin += method.total;
        }
    }
    // Without a shown session, opening and sales are zero, while the method totals still follow
    // the active report.
    return {{QStringLiteral("salesText"), Money::text(sales)},
            {QStringLiteral("totalText"), Money::text(sales + opening)},
            {QStringLiteral("openingText"), Money::text(opening)},
            {QStringLiteral("cashText"), Money::text(cash)},
            {QStringLiteral("yapeText"), Money::text(yape)},
            {QStringLiteral("plinText"), Money::text(plin)}};
}
