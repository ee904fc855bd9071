#pragma once

#include "core/date_time.h"
#include "table_record.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// What a menu module and a menu entry both hold: the value matched against
// the shell's sections, its text and its place in the menu.
struct MenuPart
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    QString value = QStringLiteral("N/A");
    std::optional<QString> description;
    std::optional<qint64> orderMenu;
    bool status = true;
    QString syncStatus = QStringLiteral("SYNCED");
};

// A menu module that the tenant has (table "module"). Its value is matched
// against the shell's sections.
struct Module : TableRecord<Module, ToRow>, MenuPart
{
    static const FieldTable<Module> &fieldTable();
};

// A menu entry inside a module (table "module_levels").
struct ModuleLevel : TableRecord<ModuleLevel, ToRow>, MenuPart
{
    qint64 parentId = 0; // the module the level belongs to
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;

    static const FieldTable<ModuleLevel> &fieldTable();
};

// The modules and levels of the tenant, as the company carries them.
struct ModuleAndLevels {
    QList<Module> modules;
    QList<ModuleLevel> levels;

    // "modules" and "levels": null gives an empty list, another kind than a
    // list fails the read; elements that are not maps are skipped.
    static ModuleAndLevels fromMap(const QVariantMap &map);
};

// "status" of modules, levels and level grants: null and any kind other than
// a boolean or an integer give true; an integer is true only when it is 1.
bool readModuleStatus(const QVariant &v);

Q_DECLARE_METATYPE(Module)
Q_DECLARE_METATYPE(ModuleLevel)
Q_DECLARE_METATYPE(ModuleAndLevels)
