#include "configuration.h"

#include "value_readers.h"

namespace {

using C = Configuration;

struct FlagField {
    const char *key;
    bool C::*member;
};

struct OptionalFlagField {
    const char *key;
    std::optional<bool> C::*member;
};

struct CountField {
    const char *key;
    qint64 C::*member;
    qint64 fallback;
};

struct DecimalField {
    const char *key;
    double C::*member;
};

struct TextField {
    const char *key;
    QString C::*member;
    const char *fallback;
};

struct OptionalTextField {
    const char *key;
    std::optional<QString> C::*member;
};

struct DateField {
    const char *key;
    std::optional<DateTime> C::*member;
};

const FlagField flagFields[] = {
    {"send_auto", &C::sendAuto},
    {"cron", &C::cron},
    {"stock", &C::stock},
    {"sunat_alternate_server", &C::sunatAlternateServer},
    {"locked_emission", &C::lockedEmission},
    {"enable_whatsapp", &C::enableWhatsapp},
    {"locked_users", &C::lockedUsers},
    {"locked_tenant", &C::lockedTenant},
    {"compact_sidebar", &C::compactSidebar},
    {"options_pos", &C::optionsPos},
    {"edit_name_product", &C::editNameProduct},
    {"restrict_receipt_date", &C::restrictReceiptDate},
    {"cotizaction_finance", &C::cotizactionFinance},
    {"legend_footer", &C::legendFooter},
    {"manual_lotes_output", &C::manualLotesOutput},
    {"list_all_products", &C::listAllProducts},
    {"inputs_order", &C::inputsOrder},
    {"detail_in_document_header", &C::detailInDocumentHeader},
    {"enable_barcode", &C::enableBarcode},
    {"enable_full_printing", &C::enableFullPrinting},
    {"enable_synchronization", &C::enableSynchronization},
};

const OptionalFlagField optionalFlagFields[] = {
    {"include_igv", &C::includeIgv},
    {"product_only_location", &C::productOnlyLocation},
};

const CountField countFields[] = {
    {"limit_documents", &C::limitDocuments, 0},
    {"limit_users", &C::limitUsers, 10},
    {"decimal_quantity", &C::decimalQuantity, 2},
    {"quantity_documents", &C::quantityDocuments, 0},
    {"config_system_env", &C::configSystemEnv, 1},
    {"colums_grid_item", &C::columsGridItem, 4},
    {"sync_interval_minutes", &C::syncIntervalMinutes, 60},
};

const DecimalField decimalFields[] = {
    {"amount_plastic_bag_taxes", &C::amountPlasticBagTaxes},
    {"percentage_igv", &C::percentageIgv},
};

const TextField textFields[] = {
    {"formats", &C::formats, "default"},
    {"affectation_igv_type_id", &C::affectationIgvTypeId, "10"},
    {"sync_status", &C::syncStatus, "SYNCED"},
};

const OptionalTextField optionalTextFields[] = {
    {"plan", &C::plan},
    {"phone_whatsapp", &C::phoneWhatsapp},
    {"visual", &C::visual},
    {"terms_condition", &C::termsCondition},
    {"header_image", &C::headerImage},
};

const DateField dateFields[] = {
    {"date_time_start", &C::dateTimeStart},
    {"created_at", &C::createdAt},
    {"updated_at", &C::updatedAt},
};

// The shared body of both writers; booleans as 1/0 for the row, as JSON
// booleans for the local server.
QVariantMap writeFields(const Configuration &c, bool jsonBooleans)
{
    QVariantMap m;
    m.insert(QStringLiteral("remote_id"), nullable(c.remoteId));
    for (const auto &f : flagFields) {
        const bool value = c.*f.member;
        m.insert(QLatin1String(f.key), jsonBooleans ? QVariant(value) : QVariant(dbBool(value)));
    }
    for (const auto &f : optionalFlagFields) {
        const std::optional<bool> &value = c.*f.member;
        m.insert(QLatin1String(f.key), jsonBooleans ? nullable(value) : dbBool(value));
    }
    for (const auto &f : countFields)
        m.insert(QLatin1String(f.key), c.*f.member);
    for (const auto &f : decimalFields)
        m.insert(QLatin1String(f.key), c.*f.member);
    for (const auto &f : textFields)
        m.insert(QLatin1String(f.key), c.*f.member);
    for (const auto &f : optionalTextFields)
        m.insert(QLatin1String(f.key), nullable(c.*f.member));
    for (const auto &f : dateFields)
        m.insert(QLatin1String(f.key), isoText(c.*f.member));
    return m;
}

} // namespace

Configuration Configuration::fromMap(const QVariantMap &map)
{
    Configuration c;
    c.id = parseIntStrict(map.value(QStringLiteral("id")));
    c.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    for (const auto &f : flagFields)
        c.*f.member = parseBoolStrict(map.value(QLatin1String(f.key)));
    for (const auto &f : optionalFlagFields) {
        const QVariant v = map.value(QLatin1String(f.key));
        c.*f.member = isNullValue(v) ? std::nullopt : std::optional<bool>(parseBoolStrict(v));
    }
    for (const auto &f : countFields)
        c.*f.member = parseIntStrictOr(map.value(QLatin1String(f.key)), f.fallback);
    for (const auto &f : decimalFields)
        c.*f.member = parseDouble(map.value(QLatin1String(f.key)));
    for (const auto &f : textFields) {
        const QString key = QLatin1String(f.key);
        const QVariant v = map.value(key);
        c.*f.member = isNullValue(v) ? QString::fromLatin1(f.fallback) : readStringStrict(v, key);
    }
    for (const auto &f : optionalTextFields) {
        const QString key = QLatin1String(f.key);
        c.*f.member = readStringOrNullStrict(map.value(key), key);
    }
    for (const auto &f : dateFields) {
        const QString key = QLatin1String(f.key);
        c.*f.member = readIsoDateStrict(map.value(key), key);
    }
    return c;
}

QVariantMap Configuration::toMapForDb() const
{
    QVariantMap m = writeFields(*this, false);
    if (id)
        m.insert(QStringLiteral("id"), *id);
    return m;
}

QVariantMap Configuration::toMapForApiLocal() const
{
    QVariantMap m = writeFields(*this, true);
    m.insert(QStringLiteral("id"), nullable(id));
    return m;
}

Configuration Configuration::copyWith(std::optional<qint64> newId) const
{
    Configuration c = *this;
    if (newId)
        c.id = newId;
    c.syncStatus = QStringLiteral("PENDING_UPDATE");
    return c;
}
