/*
 * Maps a document state to its keys once and instantiates the reader and the row and back-office
 * writers from that table.
 */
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

const FieldTable<StateType> &StateType::fieldTable() { return kStateTypeFields; }
template struct TableRecord<StateType, ToRow | ToApi>;
