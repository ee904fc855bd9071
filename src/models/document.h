#pragma once

#include "core/date_time.h"
#include "document_item.h"
#include "document_payment.h"
#include "person.h"
#include "sale_parts.h"
#include "table_record.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A sales document: an invoice, a receipt, a sale note or another document
// type of the catalogue, with its header, customer, totals, the JSON texts the
// back office keeps for it, the state of its electronic submission, its lines
// and its payments. Stored in `documents`, lines and payments in their own
// tables.
//
// Creators build one by assigning members; the defaults below are those of a
// new document. A document read by fromMap takes every value from the map
// (an absent "operation_type_id" reads as "", not "101").
struct Document : TableRecord<Document>, SaleHeader, SaleTotals
{
    // The header, the customer and the totals: see SaleHeader and SaleTotals.
    QString stateTypeDescription; // label of the state; not stored in the row
    std::optional<QString> ublVersion;
    std::optional<qint64> groupId;
    QString documentTypeId;
    QString documentTypeDescription; // label of the document type; not stored
    QString series;
    std::optional<qint64> seriesId; // back-office id of the series; upload only
    qint64 number = 0;
    DateTime dateOfIssue = DateTime::now();
    qint64 paymentMethodTypeId = 0;
    std::optional<QString> purchaseOrder;
    std::optional<QString> plateNumber;
    std::optional<qint64> saleNoteId;
    std::optional<qint64> orderNoteId;
    std::optional<double> exchangeRateSale;
    double totalPlasticBagTaxes = 0.0;
    bool hasPrepayment = false;
    std::optional<QString> affectationTypePrepayment;
    bool wasDeductedPrepayment = false;
    double pendingAmountPrepayment = 0.0;
    // More JSON texts held exactly as the back office sent them.
    std::optional<QString> charges;
    std::optional<QString> discounts;
    std::optional<QString> guides;
    std::optional<QString> additionalInformation;
    std::optional<QString> hash;
    std::optional<QString> qr;
    bool hasXml = false;
    bool hasPdf = false;
    bool hasCdr = false;
    std::optional<QString> dataJson; // JSON text
    bool sendServer = false;
    bool successShippingStatus = false;
    std::optional<QString> shippingStatus;
    bool successSunatShippingStatus = false;
    bool sunatShippingStatus = false;
    std::optional<QString> queryStatus;
    std::optional<bool> successQueryStatus;
    bool totalCanceled = false;
    QString soapShippingResponse = QStringLiteral("0");
    DateTime createdAt = DateTime::now();
    std::optional<DateTime> updatedAt;
    DateTime dateOfDue = DateTime::now();
    QString operationTypeId = QStringLiteral("101");
    QString paymentConditionId = QStringLiteral("01"); // "01" cash, "02" credit
    std::optional<QString> details;
    std::optional<qint64> quotationId;
    QString syncStatus = QStringLiteral("SYNCED");
    std::optional<Person> customerNavigation; // the full customer, when read with it
    QList<DocumentPayment> documentPayments;
    QList<DocumentItem> documentItems;

    // fromMap reads a row, a back-office object or a local-server object.
    // Lines and payments may be maps or records already read. It throws
    // FormatException on a shape error ("customer_navigation" not a map, a
    // child list not a list or holding something else) and on whatever the
    // child readers refuse.
    // toMapForDb: the `documents` row: no lines, payments or customer record.
    // toMapForApi: "id" the back-office id (only when set), "customer_id" the
    // customer's back-office id, every line and payment nested; throws when a
    // line's writer does.
    // toMapForApiLocal: both ids, the labels, the customer record and the
    // children nested.
    static const FieldTable<Document> &fieldTable();
};

Q_DECLARE_METATYPE(Document)
