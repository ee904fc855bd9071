/*
 * Maps the grants of modules and menu levels to users. Both types read and write through a field
 * table; ModuleUser calls its table itself, while ModuleLevelUser leaves that to TableRecord.
 */
#include "module_user.h"

#include "module.h"
#include "record_fields.h"

namespace {

using namespace fields;

// Both ends of the grant are required, so a map lacking one fails instead of yielding a grant with
// id 0.
const FieldTable<ModuleUser> kModuleUserFields{
    ids(&ModuleUser::id, &ModuleUser::remoteId),
    requiredInt("module_id", &ModuleUser::moduleId),
    requiredInt("user_id", &ModuleUser::userId),
    syncStatus(&ModuleUser::syncStatus),
};

const FieldTable<ModuleLevelUser> kLevelUserFields{
    ids(&ModuleLevelUser::id, &ModuleLevelUser::remoteId),
    requiredInt("module_level_id", &ModuleLevelUser::moduleLevelId),
    requiredInt("user_id", &ModuleLevelUser::userId),
    intFlag("status", &ModuleLevelUser::status, readModuleStatus),
    syncStatus(&ModuleLevelUser::syncStatus),
};

} // namespace

ModuleUser ModuleUser::fromMap(const QVariantMap &map) { return kModuleUserFields.read(map); }
QVariantMap ModuleUser::toMapForDb() const { return kModuleUserFields.write(*this, ToRow); }
// Same table as the row form; only the writer flag differs.
QVariantMap ModuleUser::toMapForApiLocal() const { return kModuleUserFields.write(*this, ToLocal); }
const FieldTable<ModuleLevelUser> &ModuleLevelUser::fieldTable() { return kLevelUserFields; }
template struct TableRecord<ModuleLevelUser, ToRow | ToLocal>;
