#pragma once

#include "models/cart.h"
#include "models/document.h"
#include "models/payment_method_item.h"
#include "models/serie.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>

class CashDocumentRepository;
class DocumentRepository;
class ItemRepository;

// What a sale must satisfy before it is stored, and how it is stored: the
// cart's validity, credit, the cashier, stock as stored at that moment, the
// series, the customer a receipt or an invoice needs, the sale's key, and
// the announcement of a stored sale. No screen state, no printing: the
// payment screen asks and shows the answers.
class SaleRules
{
public:
    // Below this the payments cover the total; above it the rest is credit.
    static constexpr double creditThreshold = 0.001;
    // A receipt ("03") above this needs a customer with a DNI or a RUC.
    static constexpr double receiptLimit = 700.0;

    static inline const QString invalidCartMessage = QStringLiteral(
        "Hay productos con cantidad o precio inválido (vacio o 0). Revise el carrito de compras.");

    // The repositories default to the container's registrations.
    SaleRules();
    SaleRules(std::shared_ptr<ItemRepository> items, std::shared_ptr<DocumentRepository> documents,
              std::shared_ptr<CashDocumentRepository> cashLinks);
    ~SaleRules();

    // --- rules on values ----------------------------------------------------
    static double paidAmount(const QList<PaymentMethodItem> &payments);
    // The part of the total the payments leave unpaid (negative when they
    // exceed it).
    static double outstanding(double total, const QList<PaymentMethodItem> &payments);
    static bool isCredit(double total, const QList<PaymentMethodItem> &payments);
    // "02" on credit, else "01".
    static QString paymentConditionId(bool credit);
    // A cart holds a sale: lines, a total above 0, every line with a
    // quantity and a unit price above 0.
    static bool isValidCart(const Cart &cart, double total);
    // The signed-in cashier's back-office id ("remoteUserId"), when it is one.
    static std::optional<qint64> cashierId();
    // The series whose code is `code`.
    static std::optional<Serie> serieByCode(const QList<Serie> &series, const QString &code);
    // Why a document of that type cannot go to that customer ("" when it
    // can): a receipt above the limit to a customer without a document, an
    // invoice to a customer without a RUC.
    static QString customerRefusal(const QString &documentTypeId, double total, const QString &customerDocType);
    // The document's payments: one map per line ("payment_method_type_id",
    // "description", "amount", "change"); the change goes on cash lines.
    static QVariantList documentPayments(const QList<PaymentMethodItem> &payments, double change);
    // Base units the cart takes per item (local id).
    static QHash<qint64, double> neededStock(const Cart &cart);
    // "Stock insuficiente para <item>. Disponible: <n>" per item short of
    // `stored` stock, once each, in the cart's order.
    static QStringList stockShortages(const Cart &cart, const QHash<qint64, double> &stored);

    // --- rules on the store -------------------------------------------------
    // The shortages against the stock as stored now in `warehouse` (the copy
    // a line took when it entered the cart is out of date once anything sold
    // the product since). Throws when the stock cannot be read, a failed
    // request to the shop server included (RequestFailure); a product the
    // store does not hold counts as no stock.
    QCoro::Task<QStringList> checkStock(Cart cart, qint64 warehouse);
    // Stores the sale (document, lines, payments, stock, series number and
    // cash link, in one transaction of the store) under its key: the same
    // cart paid again keeps its key, so a sale whose first attempt was stored
    // (its answer lost) is not stored twice. Gives the new local id; throws
    // "Error al crear el documento." when nothing was stored. When `online`,
    // the cash link is pushed without waiting.
    QCoro::Task<qint64> store(Document document, bool online);
    // The sale was stored: the next one gets its own key.
    void forgetKey();
    // A stored sale changed the cash session's totals, the documents and the
    // stock: announced in that order, together (each kind's reloads are
    // paced on their own), and awaited all three.
    static QCoro::Task<void> announceSale();

private:
    std::shared_ptr<ItemRepository> m_items;
    std::shared_ptr<DocumentRepository> m_documents;
    std::shared_ptr<CashDocumentRepository> m_cashLinks;
    // The sale's key (its external_id), made once when the cart is first
    // paid and kept while the cart is unchanged.
    QString m_saleKey;
    QByteArray m_saleKeyCart;
};
