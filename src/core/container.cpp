/*
 * Keeps one process-wide table of registrations, keyed by type and tag, behind the type-erased
 * calls that the header's templates make. An entry starts with either an instance or a factory;
 * the first lookup of a lazy entry runs its factory and stores the result there, so later lookups
 * share it. Factories and destructors may call back into the container, so the table is put in a
 * consistent state before either runs, and nothing found earlier is relied on afterwards.
 */
#include "container.h"

#include "logger.h"


#include <algorithm>
#include <cxxabi.h>
#include <vector>
#include <cstdlib>
#include <map>
#include <utility>

namespace {

// One registration. A lazy entry has a factory and a null instance until its first lookup; an
// entry registered with an instance has no factory.
struct Entry {
    Container::Kind kind = Container::Kind::Plain;
    // Empty while the entry belongs to no group; removeGroup() relies on this.
    QString group;
    quint64 groupOrder = 0;
    std::shared_ptr<void> instance;
    Container::ErasedFactory factory;
    // True only while this entry's factory runs, which is how findInstance() recognises a cycle.
    bool building = false;
};

using RegistryKey = std::pair<std::type_index, QString>;

std::map<RegistryKey, Entry> &registry()
{
    static std::map<RegistryKey, Entry> entries;
    return entries;
}

// The type name is left out: type and tag alone identify an entry, and the name serves only
// messages.
RegistryKey registryKey(const Container::Key &key)
{
    return {key.type, key.tag};
}

QString readableName(const Container::Key &key)
{
    int status = 0;
    // The result is a malloc'd buffer, or null on failure, when the raw name is used instead;
    // free() accepts both.
    char *demangled = abi::__cxa_demangle(key.typeName, nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : key.typeName);
    std::free(demangled);
    if (!key.tag.isEmpty())
        name += QStringLiteral(" (etiqueta \"%1\")").arg(key.tag);
    return name;
}

[[noreturn]] void fail(const QString &message)
{
    throw ContainerError(message.toStdString());
}

} // namespace

// When the key is taken, the given instance and kind are ignored. If that entry's own factory is
// what made this call, the lookup below throws the circular dependency error.
std::shared_ptr<void> Container::putInstance(const Key &key, std::shared_ptr<void> instance, Kind kind)
{
    if (!instance)
        fail(QStringLiteral("No se puede registrar una instancia vacía de ") + readableName(key));
    auto &entries = registry();
    const auto found = entries.find(registryKey(key));
    if (found != entries.end()) {
        // The first registration wins; a lazy one is built now so that the
        // caller gets the instance the container holds.
        if (!found->second.instance && found->second.factory)
            return findInstance(key);
        return found->second.instance;
    }
    Entry entry;
    entry.kind = kind;
    entry.instance = instance;
    entries.emplace(registryKey(key), std::move(entry));
    return instance;
}

void Container::putFactory(const Key &key, ErasedFactory factory, Kind kind)
{
    if (!factory)
        fail(QStringLiteral("No se puede registrar una fábrica vacía de ") + readableName(key));
    auto &entries = registry();
    // The empty-factory check comes first, so an empty factory throws even when the key is already
    // registered.
    if (entries.count(registryKey(key)))
        return;
    Entry entry;
    entry.kind = kind;
    entry.factory = std::move(factory);
    entries.emplace(registryKey(key), std::move(entry));
}

std::shared_ptr<void> Container::findInstance(const Key &key)
{
    auto &entries = registry();
    auto found = entries.find(registryKey(key));
    if (found == entries.end())
        fail(readableName(key) + QStringLiteral(" no está registrado en el contenedor"));
    if (found->second.instance)
        return found->second.instance;
    // Example: A's factory looks up B, whose factory looks up A again. A is still marked as
    // building, so this throws instead of recursing without end, and the exception clears both
    // marks on its way out.
    if (found->second.building)
        fail(QStringLiteral("Dependencia circular al construir ") + readableName(key));

    // The factory may register or look up other types, which can move
    // entries: copy it and look the entry up again afterwards.
    const ErasedFactory factory = found->second.factory;
    found->second.building = true;
    std::shared_ptr<void> made;
    try {
        made = factory();
    } catch (...) {
        // Without clearing the mark, every later lookup would report a cycle instead of trying the
        // factory again.
        auto again = entries.find(registryKey(key));
        if (again != entries.end())
            again->second.building = false;
        throw;
    }
    // If the entry was removed while the factory ran, the caller still gets the object but the
    // container keeps no share of it.
    auto again = entries.find(registryKey(key));
    if (again != entries.end()) {
        again->second.building = false;
        if (!made)
            fail(QStringLiteral("La fábrica de ") + readableName(key) + QStringLiteral(" no devolvió una instancia"));
        again->second.instance = made;
    }
    return made;
}

std::shared_ptr<void> Container::findInstanceOrNull(const Key &key)
{
    // Tested first so that a missing registration gives null without a log line; only a failed
    // build is logged.
    if (!isRegisteredKey(key))
        return nullptr;
    try {
        return findInstance(key);
    } catch (...) {
        Logger::shared()->warning(QStringLiteral("No se pudo obtener ") + readableName(key),
                                  Logger::describeCurrentException());
        return nullptr;
    }
}

bool Container::isRegisteredKey(const Key &key)
{
    return registry().count(registryKey(key)) > 0;
}

bool Container::hasInstanceKey(const Key &key)
{
    const auto &entries = registry();
    const auto found = entries.find(registryKey(key));
    return found != entries.end() && found->second.instance != nullptr;
}

std::optional<Container::Kind> Container::kindOfKey(const Key &key)
{
    const auto &entries = registry();
    const auto found = entries.find(registryKey(key));
    if (found == entries.end())
        return std::nullopt;
    return found->second.kind;
}

bool Container::removeKey(const Key &key, bool force)
{
    auto &entries = registry();
    auto found = entries.find(registryKey(key));
    if (found == entries.end())
        return false;
    Entry &entry = found->second;
    if (entry.kind == Kind::Permanent && !force)
        return false;
    // The instance is released only after the registry is consistent: its
    // destructor may use the container.
    std::shared_ptr<void> dropped;
    // With `force`, a re-creatable entry takes the other branch and loses its factory too.
    if (entry.kind == Kind::LazyRecreatable && !force) {
        if (!entry.instance)
            return false;
        dropped = std::exchange(entry.instance, nullptr);
    } else {
        // Moved out first, because erasing the entry would otherwise run the destructor in the
        // middle of the map's own operation.
        dropped = std::move(entry.instance);
        entries.erase(found);
    }
    dropped.reset();
    return true;
}

void Container::addKeyToGroup(const Key &key, const QString &group)
{
    // Never restarts, not even after reset(), so a later addition has a higher number.
    static quint64 order = 0;
    auto &entries = registry();
    auto found = entries.find(registryKey(key));
    if (found == entries.end())
        fail(readableName(key) + QStringLiteral(" no está registrado en el contenedor"));
    // Adding a key again moves it to the new group and makes it the latest member.
    found->second.group = group;
    found->second.groupOrder = ++order;
}

int Container::removeGroup(const QString &group, bool force)
{
    // Ungrouped entries carry an empty name, so without this check an empty argument would remove
    // all of them.
    if (group.isEmpty())
        return 0;
    // Collect first: removing runs destructors that may touch the registry.
    std::vector<std::pair<quint64, Key>> members;
    for (const auto &[registryKey, entry] : registry()) {
        if (entry.group == group)
            members.push_back({entry.groupOrder, Key{registryKey.first, registryKey.second, registryKey.first.name()}});
    }
    // Members added as 3, 4 and 5 are removed as 5, 4, 3, so one that depends on an earlier one
    // goes first.
    std::sort(members.begin(), members.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    int dropped = 0;
    for (const auto &[order, key] : members) {
        // Not counted: permanent members kept, re-creatable ones with no instance yet, and members
        // that an earlier destructor has already removed.
        if (removeKey(key, force))
            ++dropped;
    }
    return dropped;
}

void Container::reset()
{
    // Destructors may use the container: let them run on a detached copy.
    std::map<RegistryKey, Entry> dropped;
    // Destructors now see an empty registry, and whatever they register stays in it after the
    // reset.
    dropped.swap(registry());
    dropped.clear();
}
