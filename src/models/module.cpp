/*
 * Reads and writes menu modules and their levels through two field tables built from one shared
 * template, and reads the pair of lists that holds both. List elements end up in the fromMap of
 * their type, which works from that type's table.
 */
#include "module.h"

#include "record_fields.h"

bool readModuleStatus(const QVariant &v)
{
    // The condition groups as (boolean or integer) ? parse : true. So 1 gives true, 2 gives false
    // and the text "0" gives true.
    return isBoolValue(v) || isIntValue(v) ? parseBoolStrict(v) : true;
}

namespace {

using namespace fields;

// The fields of the menu part: `own` are the record's own fields, read after
// the part's place in the menu and before its status.
template<typename R>
FieldTable<R> menuFields(FieldGroup<R> own = {})
{
    // R is spelled out because &R::id has the type of a MenuPart member pointer, from which the
    // compiler would deduce MenuPart instead of the record.
    return {
        ids<R>(&R::id, &R::remoteId),
        textOr<R>("value", &R::value, "N/A"),
        optText<R>("description", &R::description),
        optInt<R>("order_menu", &R::orderMenu),
        std::move(own),
        intFlag<R>("status", &R::status, readModuleStatus),
        syncStatus<R>(&R::syncStatus),
    };
}

const FieldTable<Module> kModuleFields = menuFields<Module>();

// A level names its module as "parent_id" or, in the back office's
// objects, as "module_id"; 0 when neither is an integer.
Field<ModuleLevel> levelParent()
{
    Field<ModuleLevel> f;
    // The fallback depends on presence, not on value: a "parent_id" of 0 is kept, while a null one
    // with "module_id" 7 gives 7.
    f.read = [](ModuleLevel &l, const QVariantMap &map, FieldSource) {
        auto parent = parseIntStrict(map.value(QStringLiteral("parent_id")));
        if (!parent)
            parent = parseIntStrict(map.value(QStringLiteral("module_id")));
        l.parentId = parent.value_or(0);
    };
    // Every writer uses "parent_id", whichever key the value was read from.
    f.write = [](const ModuleLevel &l, FieldWriter, QVariantMap &out) {
        out.insert(QStringLiteral("parent_id"), l.parentId);
    };
    return f;
}

const FieldTable<ModuleLevel> kLevelFields = menuFields<ModuleLevel>({
    levelParent(),
    optDate("created_at", &ModuleLevel::createdAt),
    optDate("updated_at", &ModuleLevel::updatedAt),
});

} // namespace

const FieldTable<Module> &Module::fieldTable() { return kModuleFields; }
template struct TableRecord<Module, ToRow>;
const FieldTable<ModuleLevel> &ModuleLevel::fieldTable() { return kLevelFields; }
template struct TableRecord<ModuleLevel, ToRow>;

namespace {

// An element already holding a T is copied as it is, and a map goes through T::fromMap. An
// exception from fromMap ends the whole list; only elements of other kinds are skipped.
template<typename T>
QList<T> readSkippingNonMaps(const QVariant &v, const QString &key)
{
    QList<T> out;
    if (isNullValue(v))
        return out;
    if (!isListValue(v))
        throwShapeError(key, "una lista");
    for (const QVariant &e : v.toList()) {
        if (e.metaType() == QMetaType::fromType<T>())
            out.append(e.value<T>());
        else if (isMapValue(e))
            out.append(T::fromMap(toVariantMap(e)));
    }
    return out;
}

} // namespace

ModuleAndLevels ModuleAndLevels::fromMap(const QVariantMap &map)
{
    ModuleAndLevels ml;
    ml.modules = readSkippingNonMaps<Module>(map.value(QStringLiteral("modules")), QStringLiteral("modules"));
    ml.levels = readSkippingNonMaps<ModuleLevel>(map.value(QStringLiteral("levels")), QStringLiteral("levels"));
    return ml;
}
