#pragma once

#include "core/date_time.h"
#include "person.h"
#include "quotation_item.h"
#include "quotation_payment.h"
#include "sale_parts.h"
#include "record_changes.h"
#include "table_record.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// A price offer (cotización) given to a customer before a sale (table
// `quotations`), with its lines and payments. The state code and its label
// are carried as they come; the stores give them meaning.
struct Quotation : TableRecord<Quotation>, SaleHeader, SaleTotals
{
    // The header, the customer and the totals: see SaleHeader and SaleTotals.
    std::optional<qint64> sellerId;
    std::optional<QString> stateTypeDescription; // joined by the store; never written
    std::optional<QString> prefix;                // series code
    DateTime dateOfIssue = DateTime::now();
    std::optional<DateTime> dateOfDue;
    std::optional<QString> deliveryDate; // free text
    std::optional<QString> customerName;  // the linked customer's name
    std::optional<Person> customerNavigation; // joined by the store; never written
    QString shippingAddress;
    QString paymentMethodTypeId;
    double exchangeRateSale = 0.0;
    double totalIgvFree = 0.0;
    double subtotal = 0.0;
    std::optional<QString> termsCondition;
    QString referentialInformation;
    QString accountNumber;
    QString phone;
    QString contact;
    bool changed = false;
    std::optional<qint64> saleOpportunityId;
    DateTime createdAt = DateTime::stampNow();
    std::optional<DateTime> updatedAt;
    QString description; // the observation shown on the offer
    std::optional<QString> quotationsOptional;
    std::optional<QString> quotationsOptionalValue;
    std::optional<QString> number; // correlative within the series, as text
    std::optional<QString> alterCompany;
    QList<QuotationItem> items;
    QVariantList charges; // passed through the JSON, never stored
    QVariantList discounts;
    QVariantList attributes;
    QVariantList guides;
    QList<QuotationPayment> payments;
    bool hasClient = false;
    bool hasPayment = false;
    std::optional<QString> supplier;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads a `quotations` row (with the store's joined keys), a
    // back-office object or a local-server object. It throws FormatException
    // when a list key holds something else, a line, payment or the customer
    // cannot be read, "sync_status" is not text, or "customer_name" is absent
    // and "customer" is not text.
    // toMapForApi throws when a line's writer does (a snapshot text that
    // does not decode).
    // toMapForApiLocal: both ids of the quotation and of its customer; lines
    // and payments in their local forms, which keep their own local and
    // back-office ids.
    static const FieldTable<Quotation> &fieldTable();

    // A value left empty keeps the current one: a copy never clears a
    // field, stamps no date and leaves the sync state alone unless given.
    struct Changes {
        Change<&Quotation::id> id;
        Change<&Quotation::remoteId> remoteId;
        Change<&Quotation::sellerId> sellerId;
        Change<&Quotation::prefix> prefix;
        Change<&Quotation::dateOfIssue> dateOfIssue;
        Change<&Quotation::dateOfDue> dateOfDue;
        Change<&Quotation::deliveryDate> deliveryDate;
        Change<&Quotation::customerId> customerId;
        Change<&Quotation::customerRemoteId> customerRemoteId;
        Change<&Quotation::customer> customer;
        Change<&Quotation::customerName> customerName;
        Change<&Quotation::shippingAddress> shippingAddress;
        Change<&Quotation::currencyTypeId> currencyTypeId;
        Change<&Quotation::paymentMethodTypeId> paymentMethodTypeId;
        Change<&Quotation::totalTaxed> totalTaxed;
        Change<&Quotation::totalExonerated> totalExonerated;
        Change<&Quotation::totalIgv> totalIgv;
        Change<&Quotation::totalTaxes> totalTaxes;
        Change<&Quotation::totalValue> totalValue;
        Change<&Quotation::total> total;
        Change<&Quotation::referentialInformation> referentialInformation;
        Change<&Quotation::accountNumber> accountNumber;
        Change<&Quotation::phone> phone;
        Change<&Quotation::contact> contact;
        Change<&Quotation::updatedAt> updatedAt;
        Change<&Quotation::description> description;
        Change<&Quotation::number> number;
        Change<&Quotation::items> items;
        Change<&Quotation::payments> payments;
        Change<&Quotation::syncStatus> syncStatus;
    };
    Quotation copyWith(const Changes &changes) const;
};

Q_DECLARE_METATYPE(Quotation)
