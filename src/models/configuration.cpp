/*
 * Maps the tenant's configuration between its struct and the keyed maps of the stored row and the
 * local server. A single constant table pairs each key with a member and the way to read it;
 * fieldTable() hands that table to the TableRecord base, which reads and writes through it. The
 * fallbacks in the table repeat the member initialisers in the header (10 users, 2 decimals, 60
 * minutes), so change both together, or a record built in code and one read from a map without the
 * key will differ.
 */
#include "configuration.h"

#include "record_fields.h"

namespace {

using namespace fields;

using C = Configuration;

// null stays none; anything else is read as `flag` reads it.
std::optional<bool> flagOrNone(const QVariant &v)
{
    // Keeps "not set" apart from "off": a null gives none, a false gives a held false. The second
    // branch names std::optional<bool> because std::nullopt and a plain bool have no common type
    // for the conditional.
    return isNullValue(v) ? std::nullopt : std::optional<bool>(parseBoolStrict(v));
}

// Read kind by kind, as the table lists them.
const FieldTable<Configuration> kConfigurationFields{
    ids(&C::id, &C::remoteId),
    flag("send_auto", &C::sendAuto),
    flag("cron", &C::cron),
    flag("stock", &C::stock),
    flag("sunat_alternate_server", &C::sunatAlternateServer),
    flag("locked_emission", &C::lockedEmission),
    flag("enable_whatsapp", &C::enableWhatsapp),
    flag("locked_users", &C::lockedUsers),
    flag("locked_tenant", &C::lockedTenant),
    flag("compact_sidebar", &C::compactSidebar),
    flag("options_pos", &C::optionsPos),
    flag("edit_name_product", &C::editNameProduct),
    flag("restrict_receipt_date", &C::restrictReceiptDate),
    flag("cotizaction_finance", &C::cotizactionFinance),
    flag("legend_footer", &C::legendFooter),
    flag("manual_lotes_output", &C::manualLotesOutput),
    flag("list_all_products", &C::listAllProducts),
    flag("inputs_order", &C::inputsOrder),
    flag("detail_in_document_header", &C::detailInDocumentHeader),
    flag("enable_barcode", &C::enableBarcode),
    flag("enable_full_printing", &C::enableFullPrinting),
    flag("enable_synchronization", &C::enableSynchronization),
    optFlag("include_igv", &C::includeIgv, flagOrNone),
    optFlag("product_only_location", &C::productOnlyLocation, flagOrNone),
    intOr("limit_documents", &C::limitDocuments, 0),
    intOr("limit_users", &C::limitUsers, 10),
    intOr("decimal_quantity", &C::decimalQuantity, 2),
    intOr("quantity_documents", &C::quantityDocuments, 0),
    intOr("config_system_env", &C::configSystemEnv, 1),
    intOr("colums_grid_item", &C::columsGridItem, 4),
    intOr("sync_interval_minutes", &C::syncIntervalMinutes, 60),
    number("amount_plastic_bag_taxes", &C::amountPlasticBagTaxes),
    number("percentage_igv", &C::percentageIgv),
    textOr("formats", &C::formats, "default"),
    textOr("affectation_igv_type_id", &C::affectationIgvTypeId, "10"),
    syncStatus(&C::syncStatus),
    optText("plan", &C::plan),
    optText("phone_whatsapp", &C::phoneWhatsapp),
    optText("visual", &C::visual),
    optText("terms_condition", &C::termsCondition),
    optText("header_image", &C::headerImage),
    optDate("date_time_start", &C::dateTimeStart),
    optDate("created_at", &C::createdAt),
    optDate("updated_at", &C::updatedAt),
};

} // namespace

// The table is a namespace-scope object, so another file's static initialiser could run before it
// is built; call this only after start-up initialisation.
const FieldTable<Configuration> &Configuration::fieldTable() { return kConfigurationFields; }
// The forms must equal those in the struct's base clause: another set names a different type, and
// the base in use would not be instantiated here.
template struct TableRecord<Configuration, ToRow | ToLocal>;

Configuration Configuration::copyWith(std::optional<qint64> newId) const
{
    // This object stays as it was, so the new state exists only in the returned copy.
    return pendingUpdateCopy(*this, newId);
}
