#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>

// A registration that is missing, or a lookup that cannot be served.
class ContainerError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The dependency container: owns the services, providers, repositories, data
// sources and controllers, keyed by type and an optional tag. Four kinds of
// registration:
//
//  - permanent: an instance registered now; remove() refuses to drop it;
//  - plain: an instance registered now; remove() drops it;
//  - lazy, re-creatable: a factory; the instance is built at the first
//    lookup; remove() drops the instance but keeps the factory, so the next
//    lookup builds a new one;
//  - lazy, once: a factory; the instance is built at the first lookup;
//    remove() drops the whole registration.
//
// Registering a type and tag that is already registered keeps the existing
// registration (and its instance); put() then returns the instance already
// held. Remove first to replace one. A factory may look up other types.
// Instances are held as std::shared_ptr: register QObjects without a parent.
// One container per process, used from the one event-loop thread.
class Container
{
public:
    enum class Kind { Permanent, Plain, LazyRecreatable, LazyOnce };

    // Plain registration; returns the registered instance.
    template<typename T>
    static std::shared_ptr<T> put(std::shared_ptr<T> instance, const QString &tag = QString())
    {
        return std::static_pointer_cast<T>(putInstance(key<T>(tag), std::move(instance), Kind::Plain));
    }

    template<typename T>
    static std::shared_ptr<T> putPermanent(std::shared_ptr<T> instance, const QString &tag = QString())
    {
        return std::static_pointer_cast<T>(putInstance(key<T>(tag), std::move(instance), Kind::Permanent));
    }

    // Lazy, once. `factory` returns something convertible to std::shared_ptr<T>.
    template<typename T, typename Factory>
    static void lazyPut(Factory &&factory, const QString &tag = QString())
    {
        putFactory(key<T>(tag), wrap<T>(std::forward<Factory>(factory)), Kind::LazyOnce);
    }

    // Lazy, re-creatable after removal.
    template<typename T, typename Factory>
    static void lazyPutRecreatable(Factory &&factory, const QString &tag = QString())
    {
        putFactory(key<T>(tag), wrap<T>(std::forward<Factory>(factory)), Kind::LazyRecreatable);
    }

    // The registered instance, built now when the registration is lazy.
    // Throws ContainerError when nothing is registered; a factory's own
    // exception reaches the caller and leaves the registration in place.
    template<typename T>
    static std::shared_ptr<T> find(const QString &tag = QString())
    {
        return std::static_pointer_cast<T>(findInstance(key<T>(tag)));
    }

    // The registered instance, or null when nothing is registered or a lazy
    // registration's factory fails (its failure is logged).
    template<typename T>
    static std::shared_ptr<T> findOrNull(const QString &tag = QString())
    {
        return std::static_pointer_cast<T>(findInstanceOrNull(key<T>(tag)));
    }

    template<typename T>
    static bool isRegistered(const QString &tag = QString())
    {
        return isRegisteredKey(key<T>(tag));
    }

    // Whether an instance exists now (a lazy registration may have none yet).
    template<typename T>
    static bool hasInstance(const QString &tag = QString())
    {
        return hasInstanceKey(key<T>(tag));
    }

    template<typename T>
    static std::optional<Kind> kindOf(const QString &tag = QString())
    {
        return kindOfKey(key<T>(tag));
    }

    // Drops the instance (and, unless the registration is lazy re-creatable,
    // the registration). A permanent registration stays unless `force`.
    // Returns whether anything was dropped.
    template<typename T>
    static bool remove(const QString &tag = QString(), bool force = false)
    {
        return removeKey(key<T>(tag), force);
    }

    // Groups: a registration may belong to one named group, so that a whole
    // set of registrations (the controllers of a signed-in session, say) can
    // be dropped without naming their types. The registration must exist.
    template<typename T>
    static void addToGroup(const QString &group, const QString &tag = QString())
    {
        addKeyToGroup(key<T>(tag), group);
    }

    // Removes, as remove() does (permanent ones stay unless `force`), every
    // registration of the group, latest added first. Returns how many were
    // dropped.
    static int removeGroup(const QString &group, bool force = false);

    // Drops every registration, permanent ones included (tests).
    static void reset();

    struct Key {
        std::type_index type;
        QString tag;
        const char *typeName;
    };
    using ErasedFactory = std::function<std::shared_ptr<void>()>;

private:
    template<typename T>
    static Key key(const QString &tag)
    {
        return Key{std::type_index(typeid(T)), tag, typeid(T).name()};
    }

    template<typename T, typename Factory>
    static ErasedFactory wrap(Factory &&factory)
    {
        return [f = std::forward<Factory>(factory)]() mutable -> std::shared_ptr<void> {
            std::shared_ptr<T> made = f();
            return made;
        };
    }

    static std::shared_ptr<void> putInstance(const Key &key, std::shared_ptr<void> instance, Kind kind);
    static void putFactory(const Key &key, ErasedFactory factory, Kind kind);
    static std::shared_ptr<void> findInstance(const Key &key);
    static std::shared_ptr<void> findInstanceOrNull(const Key &key);
    static bool isRegisteredKey(const Key &key);
    static bool hasInstanceKey(const Key &key);
    static std::optional<Kind> kindOfKey(const Key &key);
    static bool removeKey(const Key &key, bool force);
    static void addKeyToGroup(const Key &key, const QString &group);
};
