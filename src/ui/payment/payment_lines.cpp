/*
 * Keeps the payment screen's lines in step with the sale total and with what the view shows.
 * Start-up loads the payment methods, sets the total and puts one line for all of it. Later edits
 * to the lines, from the add dialog, the amount editors, chip removal or quick pay, change
 * m_paymentMethods and then go through linesChanged, which works out the received, change and
 * remaining amounts, signals them and updates the chosen quick-pay method. Amounts are subtracted
 * and compared through Money::cents where binary fractions would mislead.
 */
#include "payment_lines.h"

#include "ui/widgets/screen_support.h"

#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/money.h"
#include "core/number_text.h"
#include "core/ui_messages.h"
#include "remote/catalogs_repository.h"
#include "sale/sale_document.h"

#include "core/container.h"

#include <QPointer>

#include <cmath>

namespace {

// These codes are matched against the id of the loaded methods. getPaymentIcon spells the same
// codes out again, so a changed code has to be changed in both places.
const QString cashCode = QStringLiteral("01");
const QString yapeCode = QStringLiteral("14");
const QString plinCode = QStringLiteral("15");

// Text typed into an amount box: trimmed, grouping commas dropped, in the
// cents it is paid; unparsable text is 0.
double parseAmount(const QString &text)
{
    // "1,250.50" becomes 1250.50. A comma is dropped wherever it stands and never read as a
    // decimal sign, so "12,50" becomes 1250.
    QString cleaned = text.trimmed();
    cleaned.remove(QLatin1Char(','));
    return SaleDocument::charged(NumberText::parseDecimal(cleaned).value_or(0.0));
}

// The lines' amounts summed; in whole cents while the sale's amounts are
// (0.93 + 0.07 is 1.00, and 1.00 - 0.93 is 0.07, with no binary noise).
double sumOf(const QList<PaymentMethodItem> &lines)
{
    // Outside whole cents a line may carry a finer fraction, which Money::cents would lose, so the
    // doubles are added as they are.
    if (!SaleDocument::amountsInCents()) {
        double sum = 0.0;
        for (const PaymentMethodItem &line : lines)
            sum += line.amount;
        return sum;
    }
    // The sum is exact because it is made of integers; only the last division goes back to a
    // double.
    qint64 cents = 0;
    for (const PaymentMethodItem &line : lines)
        cents += Money::cents(line.amount);
    return double(cents) / 100.0;
}

// a − b with its sign kept, which callers rely on to tell a shortfall from an excess: 12.50 −
// 20.00 is 1250 − 2000 = −750 cents, so −7.50.
double difference(double a, double b)
{
    if (!SaleDocument::amountsInCents())
        return a - b;
    return double(Money::cents(a) - Money::cents(b)) / 100.0;
}

} // namespace

QVariantMap PaymentLines::catalogEntry(const CatalogSelectionItem &item)
{
    return {{QStringLiteral("id"), item.id}, {QStringLiteral("description"), item.description}};
}

// The repository may be null; initializePaymentData then leaves the list of methods empty.
PaymentLines::PaymentLines(QObject *parent)
    : QObject(parent),
      m_catalogsRepository(Container::findOrNull<CatalogsRepository>()),
      m_logger(Logger::shared())
{
}

PaymentLines::~PaymentLines() = default;

// --- start-up -------------------------------------------------------------------

QCoro::Task<void> PaymentLines::initializePaymentData(QVariantMap arguments)
{
    // The screen can be closed while the catalogue loads. The pointer turns null in that case, and
    // no member may be touched after the co_await until it has been checked.
    QPointer<PaymentLines> self(this);
    QList<QVariantMap> rows;
    if (m_catalogsRepository)
        rows = co_await m_catalogsRepository->getCatalogItemsForSelection(QStringLiteral("payment_method_types"));
    if (!self)
        co_return;
    m_paymentMethodTypes.clear();
    for (const QVariantMap &row : std::as_const(rows)) {
        // A row that cannot be converted is logged and skipped, so one bad entry does not cost the
        // cashier the other methods.
        try {
            m_paymentMethodTypes.append(CatalogSelectionItem::fromMap(row));
        } catch (...) {
            m_logger->warning(QStringLiteral("[PaymentController] Método de pago no válido: ") + currentErrorText());
        }
    }
    emit paymentMethodTypesChanged();

    // This runs after the methods are loaded because the default line takes its method from them.
    // Without a "total" argument the amounts and lines stay as they were.
    if (arguments.contains(QStringLiteral("total"))) {
        m_totalAmount = SaleDocument::charged(arguments.value(QStringLiteral("total")).toDouble());
        m_receivedAmount = m_totalAmount;
        m_changeAmount = 0.0;
        initializeDefaultPayment();
    }
    emit amountsChanged();
}

// Replaces the lines with a single one covering the whole total, so the remainder is 0 without
// computing it. With no methods there is no line, and the received amount set by the caller stays
// equal to the total. It does not update the quick-pay selection; initializeQuickPayDefault does
// that.
void PaymentLines::initializeDefaultPayment()
{
    if (m_paymentMethodTypes.isEmpty())
        return;
    m_paymentMethods = {PaymentMethodItem::create(methodOrFirst(cashCode), m_totalAmount)};
    m_remainingAmount = 0.0;
    updateReceivedAmount();
    emit paymentMethodsChanged();
    emit amountsChanged();
}

void PaymentLines::initializeQuickPayDefault()
{
    // The default line is in cash (or the catalogue's first method).
    followLines();
}

void PaymentLines::followLines()
{
    std::optional<CatalogSelectionItem> shared;
    for (const PaymentMethodItem &line : std::as_const(m_paymentMethods)) {
        if (shared && shared->id != line.method.id) {
            // Leaving the loop here matters: with lines in "01", "14" and "01", going on after the
            // reset would take the third line as a first one and report "01" as shared.
            shared.reset();
            break;
        }
        if (!shared)
            shared = line.method;
    }
    // The code is compared before and after, so the signal goes out only when a different button
    // has to show as chosen.
    const QString before = selectedQuickPayCode();
    m_selectedQuickPayMethod = shared;
    if (selectedQuickPayCode() != before)
        emit selectedQuickPayMethodChanged();
}

QString PaymentLines::totalText() const
{
    return Money::text(m_totalAmount);
}

QString PaymentLines::changeText() const
{
    // No negative change: while the lines are short of the total it reads 0.
    return Money::text(m_changeAmount >= 0 ? m_changeAmount : 0.0);
}

QString PaymentLines::remainingText() const
{
    // A negative remainder, left by a line edited above the total, is not credit and so reads
    // "Restante: ".
    return (isCredit() ? QStringLiteral("Crédito: ") : QStringLiteral("Restante: ")) + Money::text(m_remainingAmount);
}

QVariantList PaymentLines::paymentMethodsModel() const
{
    QVariantList list;
    for (const PaymentMethodItem &line : m_paymentMethods) {
        const QString abbreviation = getPaymentAbbreviation(line.method.description);
        list.append(QVariantMap{{QStringLiteral("id"), line.id},
                                {QStringLiteral("code"), line.method.id},
                                {QStringLiteral("description"), line.method.description},
                                {QStringLiteral("amount"), line.amount},
                                {QStringLiteral("abbreviation"), abbreviation},
                                {QStringLiteral("icon"), getPaymentIcon(line.method.id)},
                                {QStringLiteral("label"),
                                 abbreviation + QStringLiteral(": ") + Money::chipText(line.amount)},
                                {QStringLiteral("editable"), true}});
    }
    return list;
}

QVariantList PaymentLines::paymentMethodTypesModel() const
{
    QVariantList list;
    for (const CatalogSelectionItem &method : m_paymentMethodTypes) {
        QVariantMap entry = catalogEntry(method);
        entry.insert(QStringLiteral("abbreviation"), getPaymentAbbreviation(method.description));
        entry.insert(QStringLiteral("icon"), getPaymentIcon(method.id));
        list.append(entry);
    }
    return list;
}

QString PaymentLines::selectedQuickPayCode() const
{
    return m_selectedQuickPayMethod ? m_selectedQuickPayMethod->id : QString();
}

// Gives an empty item only when no methods are loaded. Callers that build a line from it check for
// that first.
CatalogSelectionItem PaymentLines::methodOrFirst(const QString &code) const
{
    if (const auto method = methodByCode(code))
        return *method;
    return m_paymentMethodTypes.isEmpty() ? CatalogSelectionItem{} : m_paymentMethodTypes.first();
}

std::optional<CatalogSelectionItem> PaymentLines::methodByCode(const QString &code) const
{
    for (const CatalogSelectionItem &method : m_paymentMethodTypes) {
        if (method.id == code)
            return method;
    }
    return std::nullopt;
}

// The amount and its text come from the same sum, so they cannot drift apart. With a total of
// 20.00 and lines of 12.50 the change is −7.50, and calculateRemainingAmount gives the opposite,
// 7.50.
void PaymentLines::updateReceivedAmount()
{
    const double sum = sumOf(m_paymentMethods);
    m_receivedAmount = sum;
    m_receivedText = Money::amount(sum);
    m_changeAmount = difference(m_receivedAmount, m_totalAmount);
}

void PaymentLines::calculateRemainingAmount()
{
    m_remainingAmount = difference(m_totalAmount, sumOf(m_paymentMethods));
}

// To be called after each edit of m_paymentMethods. The amounts are computed before the first
// signal, so a handler that reads any of them already sees values matching the new lines.
void PaymentLines::linesChanged()
{
    updateReceivedAmount();
    calculateRemainingAmount();
    emit paymentMethodsChanged();
    emit amountsChanged();
    followLines();
}

void PaymentLines::showAddPaymentDialog()
{
    // Proposes what is still owed: 7.50 for a total of 20.00 with 12.50 entered. When nothing is
    // owed it proposes the whole total.
    m_addDialogAmountText = Money::amount(m_remainingAmount > 0 ? m_remainingAmount : m_totalAmount);
    m_addDialogMethodIndex = -1;
    if (!m_paymentMethodTypes.isEmpty()) {
        // The dialog needs a position rather than a code, so the proposed method is looked up
        // again by id. It is cash when offered, otherwise the first entry.
        const CatalogSelectionItem proposed = methodOrFirst(cashCode);
        for (qsizetype i = 0; i < m_paymentMethodTypes.size(); ++i) {
            if (m_paymentMethodTypes[i].id == proposed.id) {
                m_addDialogMethodIndex = int(i);
                break;
            }
        }
    }
    m_addDialogOpen = true;
    emit addDialogChanged();
}

bool PaymentLines::confirmAddPayment(int methodIndex, const QString &text)
{
    const double amount = parseAmount(text);
    if (amount <= 0) {
        showSnackbarNow(QStringLiteral("El monto debe ser mayor a 0"), SnackbarType::warning);
        return false;
    }
    if (methodIndex >= 0 && methodIndex < m_paymentMethodTypes.size())
        addPaymentMethod(m_paymentMethodTypes[methodIndex], amount);
    cancelAddPayment();
    return true;
}

void PaymentLines::cancelAddPayment()
{
    m_addDialogOpen = false;
    emit addDialogChanged();
}

bool PaymentLines::addPaymentMethod(const QString &methodCode, double amount)
{
    const auto method = methodByCode(methodCode);
    // Unlike quick pay, an unknown code does not fall back to the first method: the line keeps the
    // given code and has an empty description.
    return addPaymentMethod(method.value_or(CatalogSelectionItem{methodCode, QString()}), amount);
}

bool PaymentLines::addPaymentMethod(const CatalogSelectionItem &method, double amount)
{
    // Rounded before the checks, so a tiny amount that is charged as 0 is refused like a typed 0.
    amount = SaleDocument::charged(amount);
    if (amount <= 0) {
        showSnackbarNow(QStringLiteral("El monto debe ser mayor a 0"), SnackbarType::warning);
        return false;
    }
    // Compared in cents: 9.20 − 5 is 4.1999… in binary and 4.20 must pass.
    if (Money::cents(amount) > Money::cents(m_remainingAmount)) {
        showSnackbarNow(QStringLiteral("El monto supera el restante: ") + Money::text(m_remainingAmount),
                        SnackbarType::warning);
        return false;
    }
    // Since the amount is at most the remainder, adding a line never produces change; only editing
    // a line can take the sum above the total.
    m_paymentMethods.append(PaymentMethodItem::create(method, amount));
    linesChanged();
    return true;
}

void PaymentLines::updatePaymentMethodAmount(const QString &lineId, double amount)
{
    for (PaymentMethodItem &line : m_paymentMethods) {
        if (line.id == lineId) {
            // The sum may pass the total here, which is how change arises: with a total of 20.00,
            // one line edited to 25.00 gives a change of 5.00 and a remainder of −5.00.
            line.amount = SaleDocument::charged(amount);
            linesChanged();
            // Returning at once also ends the loop before its iterator is used again, as handlers
            // of the signals just sent may have altered the list.
            return;
        }
    }
}

void PaymentLines::removePaymentMethod(const QString &lineId)
{
    m_paymentMethods.removeIf([&](const PaymentMethodItem &line) { return line.id == lineId; });
    linesChanged();
}

bool PaymentLines::submitLineAmount(const QString &lineId, const QString &text)
{
    const double amount = parseAmount(text);
    if (amount <= 0)
        return false;
    updatePaymentMethodAmount(lineId, amount);
    return true;
}

void PaymentLines::editLineWithKeypad(const QString &lineId)
{
    QString description;
    QString current;
    for (const PaymentMethodItem &line : std::as_const(m_paymentMethods)) {
        if (line.id == lineId) {
            description = line.method.description;
            current = Money::amount(line.amount);
        }
    }
    // The text stays empty only if no line has that id, so the keypad is not opened for a line
    // that is gone.
    if (current.isEmpty())
        return;
    QPointer<PaymentLines> self(this);
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine's frame. Captures would live in the lambda object, which is destroyed when this
    // method returns, while the keypad is still open.
    auto edit = [](QPointer<PaymentLines> self, QString lineId, QString title, QString current) -> QCoro::Task<void> {
        const std::optional<QString> typed = co_await showNumericKeyboardModal(true, title);
        // No answer from the keypad puts the line's own amount back. The line is found again by id
        // because the list may have changed meanwhile.
        if (self)
            self->submitLineAmount(lineId, typed.value_or(current));
    };
    detached(edit(self, lineId, QStringLiteral("Editar monto - ") + description, current),
             QStringLiteral("PaymentController.editLineWithKeypad"));
}

void PaymentLines::payWithCash()
{
    handleQuickPay(methodOrFirst(cashCode));
}

void PaymentLines::payWithYape()
{
    handleQuickPay(methodOrFirst(yapeCode));
}

void PaymentLines::payWithPlin()
{
    handleQuickPay(methodOrFirst(plinCode));
}

void PaymentLines::handleQuickPay(const QString &methodCode)
{
    handleQuickPay(methodOrFirst(methodCode));
}

void PaymentLines::handleQuickPay(const CatalogSelectionItem &method)
{
    // Without methods there is nothing to pay with, and the lines present are left untouched.
    if (m_paymentMethodTypes.isEmpty())
        return;
    // One line of that method: its button shows as chosen (followLines).
    m_paymentMethods = {PaymentMethodItem::create(method, m_totalAmount)};
    linesChanged();
    showSnackbarNow(QStringLiteral("Método de pago: ") + method.description, SnackbarType::info);
}

bool PaymentLines::isQuickPayMethodSelected(const QString &code) const
{
    return m_selectedQuickPayMethod && m_selectedQuickPayMethod->id == code;
}

QString PaymentLines::getPaymentIcon(const QString &code) const
{
    if (code == QStringLiteral("01"))
        return QStringLiteral("money");
    if (code == QStringLiteral("02") || code == QStringLiteral("03"))
        return QStringLiteral("card");
    if (code == QStringLiteral("14") || code == QStringLiteral("15"))
        return QStringLiteral("phone");
    return QStringLiteral("payment");
}

QString PaymentLines::getPaymentAbbreviation(const QString &description) const
{
    // Searched in order against the upper-cased description, and the first key contained in it
    // wins: "Transferencia Yape" gives "Yape", as that key stands before "TRANSFERENCIA". The keys
    // must stay in upper case to match.
    static const QList<std::pair<QString, QString>> keys = {
        {QStringLiteral("EFECTIVO"), QStringLiteral("Efectivo")},
        {QStringLiteral("TARJETA DE CRÉDITO"), QStringLiteral("T. Crédito")},
        {QStringLiteral("TARJETA DE DÉBITO"), QStringLiteral("T. Débito")},
        {QStringLiteral("YAPE"), QStringLiteral("Yape")},
        {QStringLiteral("PLIN"), QStringLiteral("Plin")},
        {QStringLiteral("TRANSFERENCIA"), QStringLiteral("Transfer")},
    };
    const QString upper = description.toUpper();
    for (const auto &[key, label] : keys) {
        if (upper.contains(key))
            return label;
    }
    // Other names are kept up to 8 characters and cut beyond that: "Contraentrega" becomes
    // "Contraen...".
    return description.size() <= 8 ? description : description.left(8) + QStringLiteral("...");
}

QVariantList PaymentLines::getDocumentPayments() const
{
    // Relies on m_changeAmount matching the lines, which holds as long as edits end in
    // linesChanged.
    return SaleRules::documentPayments(m_paymentMethods, m_changeAmount);
}

