#include "state_type.h"

#include "record_fields.h"

namespace {

using namespace fields;

const FieldTable<StateType> kStateTypeFields{
    textId("id", &StateType::id),
    text("description", &StateType::description),
    syncStatus(&StateType::syncStatus).in(ToRow),
};

} // namespace

StateType StateType::fromMap(const QVariantMap &map) { return kStateTypeFields.read(map); }
QVariantMap StateType::toMapForDb() const { return kStateTypeFields.write(*this, ToRow); }
QVariantMap StateType::toMapForApi() const { return kStateTypeFields.write(*this, ToApi); }
