/*
 * Holds the rules a sale must meet and stores the sale under a key that stays the same when the
 * same sale is tried again. The value rules judge the cart, customer, payments and stock from what
 * they are given, and checkStock() reads the stock they need. store() runs none of these checks,
 * so the caller has to make them first. The key and the fingerprint of the sale it was made for
 * are kept as a pair between calls: store() renews them when the fingerprint changes, and
 * forgetKey() clears them.
 */
#include "sale_rules.h"

#include "sale_document.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/json_codec.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "models/app_exception.h"
#include "remote/cash_document_repository.h"
#include "remote/document_repository.h"
#include "remote/item_repository.h"

#include <QUuid>

namespace {

const QString cashCode = QStringLiteral("01");

// What a sale is, without what changes between two presses of "Cobrar" on
// the same cart (times, the payments' date, ids, its number, its key).
QVariant withoutVolatileKeys(const QVariant &value)
{
    // A key added to this list makes two sales that differ only in that key count as the same one,
    // and so share an external id.
    static const QStringList volatileKeys{QStringLiteral("external_id"), QStringLiteral("created_at"),
                                          QStringLiteral("updated_at"),  QStringLiteral("time_of_issue"),
                                          QStringLiteral("id"),          QStringLiteral("number"),
                                          QStringLiteral("document_id"), QStringLiteral("date_of_payment")};
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (const QString &key : volatileKeys)
            map.remove(key);
        // Nested maps and lists are walked too, so the keys also disappear from the lines and
        // payments inside the document.
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = withoutVolatileKeys(it.value());
        return map;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &item : list)
            item = withoutVolatileKeys(item);
        return list;
    }
    return value;
}

QByteArray saleFingerprint(const Document &document)
{
    // QVariantMap keeps its keys sorted, so equal content is encoded in the same order whatever
    // order it was filled in.
    return Json::encode(withoutVolatileKeys(document.toMapForApiLocal()));
}

} // namespace

// A repository that is not registered stays null. checkStock() then asks the container again,
// store() refuses without documents, and the cash links are optional.
SaleRules::SaleRules()
    : SaleRules(Container::findOrNull<ItemRepository>(), Container::findOrNull<DocumentRepository>(),
                Container::findOrNull<CashDocumentRepository>())
{
}

SaleRules::SaleRules(std::shared_ptr<ItemRepository> items, std::shared_ptr<DocumentRepository> documents,
                     std::shared_ptr<CashDocumentRepository> cashLinks)
    : m_items(std::move(items)), m_documents(std::move(documents)), m_cashLinks(std::move(cashLinks))
{
}

SaleRules::~SaleRules() = default;

// --- rules on values -----------------------------------------------------------

double SaleRules::paidAmount(const QList<PaymentMethodItem> &payments)
{
    double paid = 0.0;
    for (const PaymentMethodItem &line : payments)
        paid += line.amount;
    return paid;
}

double SaleRules::outstanding(double total, const QList<PaymentMethodItem> &payments)
{
    // Negative when more was paid than is due: a total of 50 with 60 paid gives -10, which is not
    // credit.
    return total - paidAmount(payments);
}

bool SaleRules::isCredit(double total, const QList<PaymentMethodItem> &payments)
{
    // The comparison is strict, so a debt of exactly creditThreshold is still a cash sale.
    return outstanding(total, payments) > creditThreshold;
}

QString SaleRules::paymentConditionId(bool credit)
{
    return credit ? QStringLiteral("02") : QStringLiteral("01");
}

bool SaleRules::isValidCart(const Cart &cart, double total)
{
    bool valid = !cart.items.isEmpty() && total > 0;
    for (const CartItem &line : cart.items) {
        // Written as "not greater than 0" so that a NaN quantity or price also makes the cart
        // invalid, which "<= 0" would let through.
        if (!(line.quantity > 0) || !(SaleDocument::unitPrice(line) > 0))
            valid = false;
    }
    return valid;
}

std::optional<qint64> SaleRules::cashierId()
{
    // The same preference that SaleDocument::forCashier reads, so none here means that forCashier
    // would throw.
    return NumberText::parseInteger(Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString()));
}

std::optional<Serie> SaleRules::serieByCode(const QList<Serie> &series, const QString &code)
{
    for (const Serie &candidate : series) {
        // The code is compared with the series' `number` field, and the first match wins.
        if (candidate.number == code)
            return candidate;
    }
    return std::nullopt;
}

QString SaleRules::customerRefusal(const QString &documentTypeId, double total, const QString &customerDocType)
{
    // A total equal to receiptLimit still passes. The message states the amount as fixed text, so
    // a change of the limit needs a change there too.
    if (documentTypeId == QStringLiteral("03") && total > receiptLimit && customerDocType == QStringLiteral("0"))
        return QStringLiteral("La boleta de venta supera los S/ 700, seleccione un cliente con DNI o RUC.");
    if (documentTypeId == QStringLiteral("01") && customerDocType != QStringLiteral("6"))
        return QStringLiteral("Seleccione cliente con RUC: Para emitir una factura es necesario que el cliente tenga RUC.");
    return QString();
}

QVariantList SaleRules::documentPayments(const QList<PaymentMethodItem> &payments, double change)
{
    QVariantList list;
    for (const PaymentMethodItem &line : payments) {
        double lineChange = 0.0;
        if (line.method.id == cashCode)
            lineChange = change >= 0 ? change : 0.0;
        // SaleDocument::build reads the type id, amount and change under these same key names; a
        // key renamed on one side only would be read there as empty or 0.
        list.append(QVariantMap{{QStringLiteral("payment_method_type_id"), line.method.id},
                                {QStringLiteral("description"), line.method.description},
                                {QStringLiteral("amount"), line.amount},
                                {QStringLiteral("change"), lineChange}});
    }
    return list;
}

QHash<qint64, double> SaleRules::neededStock(const Cart &cart)
{
    QHash<qint64, double> needed;
    // Quantities are turned into base units and added per product: 2 boxes of 12 and 3 single
    // units need 27. A unit without a size counts as 1.
    for (const CartItem &line : cart.items)
        needed[line.item.id.value_or(0)] += line.quantity * line.selectedUnitType.quantityUnit.value_or(1.0);
    return needed;
}

QStringList SaleRules::stockShortages(const Cart &cart, const QHash<qint64, double> &stored)
{
    const QHash<qint64, double> needed = neededStock(cart);
    QStringList shortages;
    for (const CartItem &line : cart.items) {
        const double available = stored.value(line.item.id.value_or(0));
        // Each line is held against the need of the whole cart. With 25 in stock, 24 and 3 would
        // each fit alone, but together they need 27 and are refused.
        if (available < needed.value(line.item.id.value_or(0))) {
            const QString text = QStringLiteral("Stock insuficiente para ") + line.item.description.value_or(QString())
                                 + QStringLiteral(". Disponible: ") + NumberText::fromDouble(available);
            // Two lines of the same product produce the same text, which is listed once.
            if (!shortages.contains(text))
                shortages.append(text);
        }
    }
    return shortages;
}

// --- rules on the store ----------------------------------------------------------

QCoro::Task<QStringList> SaleRules::checkStock(Cart cart, qint64 warehouse)
{
    // The local copy keeps the repository alive across the awaits below.
    auto items = m_items ? m_items : Container::find<ItemRepository>();
    const QHash<qint64, double> needed = neededStock(cart);
    QHash<qint64, double> stored;
    // The needs are keyed by product, so a product on several lines is read once.
    for (auto it = needed.cbegin(); it != needed.cend(); ++it) {
        // A read that fails throws: an unreachable shop server is not "no
        // stock". A product the store does not hold has none.
        const auto item = co_await items->getItemWithUnitTypesByIdOrFail(it.key(), warehouse);
        stored.insert(it.key(), item ? item->stock.value_or(0.0) : 0.0);
    }
    co_return stockShortages(cart, stored);
}

QCoro::Task<qint64> SaleRules::store(Document document, bool online)
{
    if (!m_documents)
        throw AppException(QStringLiteral("Error al crear el documento."));
    const QByteArray cart = saleFingerprint(document);
    // A new key is made only for the first sale or when the fingerprint differs. A failed attempt
    // leaves the pair in place, so trying again with an equal fingerprint sends the same external
    // id.
    if (m_saleKey.isEmpty() || cart != m_saleKeyCart) {
        m_saleKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_saleKeyCart = cart;
    }
    document.externalId = m_saleKey;
    // Held here: the caller may go away while the store works.
    auto documents = m_documents;
    auto cashLinks = m_cashLinks;
    // No id and an id of 0 both count as failure. From this await on only locals are used, because
    // this object may be gone; code added below must not read members.
    const qint64 id = (co_await documents->createDocument(document)).value_or(0);
    if (id == 0)
        throw AppException(QStringLiteral("Error al crear el documento."));
    // Runs detached, so the sale's id is returned without waiting for the cash links to be sent.
    if (online && cashLinks)
        detached(cashLinks->syncLocalChanges(), QStringLiteral("CashDocumentRepository.syncLocalChanges"));
    co_return id;
}

void SaleRules::forgetKey()
{
    // Needed once a sale is finished: otherwise an identical second sale would go out under the
    // first one's external id.
    m_saleKey.clear();
    m_saleKeyCart.clear();
}

QCoro::Task<void> SaleRules::announceSale()
{
    DataChanges &changes = DataChanges::instance();
    // Started as statements of their own, awaited after: a kind whose last
    // run was less than the interval ago does not hold back the others.
    QCoro::Task<void> cashSessions = changes.changed(DataChanges::Kind::cashSessions);
    QCoro::Task<void> documents = changes.changed(DataChanges::Kind::documents);
    QCoro::Task<void> items = changes.changed(DataChanges::Kind::items);
    // QCoro tasks start running when they are created, so these awaits only wait for work already
    // under way.
    co_await std::move(cashSessions);
    co_await std::move(documents);
    co_await std::move(items);
}
