/*
 * Exercises Container, a process-wide registry that keeps shared objects by type and optional tag.
 * Objects go in ready-made through put and putPermanent, or as factories that the first find runs.
 * The kind of registration decides what remove leaves behind: nothing, the factory alone, or
 * everything unless the removal is forced. The small types below stand in for services, and the
 * value in Service shows which instance came back. Since the registry outlives each test, cleanup
 * resets it between them.
 */
#include "core/container.h"

#include <QTest>

#include <memory>

namespace {

struct Service {
    explicit Service(int v = 0) : value(v) {}
    virtual ~Service() = default;
    int value;
};

struct Other {
    int value = 0;
};

// Holds a dependency that its factory looks up in the container, and serves elsewhere as a type
// that is not registered or is permanent.
struct Repository {
    std::shared_ptr<Service> provider;
};

struct Interface {
    virtual ~Interface() = default;
    virtual QString name() const = 0;
};

struct Implementation : Interface {
    QString name() const override { return QStringLiteral("impl"); }
};

// Looks into the container while being destroyed, as a controller's
// clean-up might.
struct Noisy {
    ~Noisy() { sawItself = Container::isRegistered<Noisy>(); }
    // Starts as true so that only a destructor that ran and did not find its type registered can
    // turn it false. The tests set it to true again before each use.
    static inline bool sawItself = true;
};

// Its factory asks the container for this same type, which closes the loop.
struct Cycle {
};

} // namespace

class TestContainer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Container::reset(); }

    void plainRegistration()
    {
        auto service = std::make_shared<Service>(1);
        // put hands back the registered pointer, here the very one passed in.
        QCOMPARE(Container::put(service), service);
        QCOMPARE(Container::find<Service>(), service);
        QCOMPARE(Container::kindOf<Service>(), std::optional(Container::Kind::Plain));

        QVERIFY(Container::remove<Service>());
        QVERIFY(!Container::isRegistered<Service>());
        QVERIFY(!Container::remove<Service>());
        // The container no longer holds it; the caller's copy is untouched.
        QCOMPARE(service.use_count(), 1);
    }

    void missingRegistrationThrowsAClearError()
    {
        try {
            Container::find<Repository>();
            // Reached only if find returned normally; QFAIL then marks the failure and leaves the
            // test function.
            QFAIL("no error");
        } catch (const ContainerError &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains("Repository") && message.contains("no está registrado"), e.what());
        }
        // A registration under one tag must not answer for another, and the error has to quote the
        // tag that was asked for.
        Container::put(std::make_shared<Service>(), "pos");
        try {
            Container::find<Service>("quotations");
            QFAIL("no error");
        } catch (const ContainerError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("\"quotations\""), e.what());
        }
    }

    void permanentRegistrationSurvivesRemoval()
    {
        auto service = Container::putPermanent(std::make_shared<Service>(2));
        QVERIFY(!Container::remove<Service>());
        QCOMPARE(Container::find<Service>(), service);
        QCOMPARE(Container::kindOf<Service>(), std::optional(Container::Kind::Permanent));

        // The tag is spelled out only to reach the second argument, which forces the removal of a
        // permanent registration.
        QVERIFY(Container::remove<Service>(QString(), true));
        QVERIFY(!Container::isRegistered<Service>());

        Container::putPermanent(std::make_shared<Service>(3));
        // Unlike a plain remove, reset drops permanent registrations without being forced.
        Container::reset();
        QVERIFY(!Container::isRegistered<Service>());
    }

    void lazyRecreatableIsBuiltAgainAfterRemoval()
    {
        int built = 0;
        // The counter becomes the value of each new instance, so the first build gives 1 and the
        // second 2. The factory refers to a local variable and must not be called once this test
        // has returned.
        Container::lazyPutRecreatable<Service>([&built] { return std::make_shared<Service>(++built); });
        QVERIFY(Container::isRegistered<Service>());
        QVERIFY(!Container::hasInstance<Service>());
        QCOMPARE(built, 0);

        const auto first = Container::find<Service>();
        QCOMPARE(first->value, 1);
        QCOMPARE(Container::find<Service>(), first);

        // For this kind remove drops the instance and keeps the factory: the type stays
        // registered, but has no instance until the next find.
        QVERIFY(Container::remove<Service>());
        QVERIFY(Container::isRegistered<Service>());
        QVERIFY(!Container::hasInstance<Service>());
        QVERIFY(!Container::remove<Service>()); // nothing left to drop

        const auto second = Container::find<Service>();
        QCOMPARE(second->value, 2);
        // The first instance is still held here, so the second cannot reuse its address and the
        // pointer comparison is meaningful.
        QVERIFY(second != first);

        // Forcing drops the factory too.
        QVERIFY(Container::remove<Service>(QString(), true));
        QVERIFY(!Container::isRegistered<Service>());
    }

    void lazyOnceIsGoneAfterRemoval()
    {
        int built = 0;
        Container::lazyPut<Service>([&built] { return std::make_shared<Service>(++built); });
        QCOMPARE(built, 0);
        QCOMPARE(Container::find<Service>()->value, 1);
        // Still 1: the second find returns the stored instance, while another run of the factory
        // would have given 2.
        QCOMPARE(Container::find<Service>()->value, 1);
        QVERIFY(Container::remove<Service>());
        QVERIFY(!Container::isRegistered<Service>());
        QVERIFY_THROWS_EXCEPTION(ContainerError, Container::find<Service>());

        // Removed before it was ever built: gone as well.
        Container::lazyPut<Service>([&built] { return std::make_shared<Service>(++built); });
        // Removing a registration that was never built succeeds here, because the factory itself
        // goes. A re-creatable one without an instance reports false instead.
        QVERIFY(Container::remove<Service>());
        QVERIFY(!Container::isRegistered<Service>());
        // The count stays at 1, so removal did not run the second factory just to discard its
        // result.
        QCOMPARE(built, 1);
    }

    void tagsKeepRegistrationsApart()
    {
        auto plain = Container::put(std::make_shared<Service>(0));
        auto category = Container::put(std::make_shared<Service>(1), "category_dialog_unique");
        auto customer = Container::put(std::make_shared<Service>(2), "customer_dialog_unique");
        QCOMPARE(Container::find<Service>(), plain);
        QCOMPARE(Container::find<Service>("category_dialog_unique"), category);
        QCOMPARE(Container::find<Service>("customer_dialog_unique"), customer);

        QVERIFY(Container::remove<Service>("category_dialog_unique"));
        QVERIFY(!Container::isRegistered<Service>("category_dialog_unique"));
        QVERIFY(Container::isRegistered<Service>("customer_dialog_unique"));
        QVERIFY(Container::isRegistered<Service>());
        // Same tag, other type: separate.
        QVERIFY(!Container::isRegistered<Other>("customer_dialog_unique"));
    }

    void theFirstRegistrationWins()
    {
        auto first = Container::put(std::make_shared<Service>(1));
        auto returned = Container::put(std::make_shared<Service>(2));
        // A caller must go on with the returned pointer, since its own object was not registered
        // when the type already had one.
        QCOMPARE(returned, first);
        Container::lazyPutRecreatable<Service>([] { return std::make_shared<Service>(3); });
        QCOMPARE(Container::find<Service>()->value, 1);
        QCOMPARE(Container::kindOf<Service>(), std::optional(Container::Kind::Plain));

        // A put over a lazy registration hands back the lazy instance.
        Container::lazyPut<Other>([] { auto o = std::make_shared<Other>(); o->value = 7; return o; });
        // The object passed in has value 0, so the 7 proves that put ran the waiting factory and
        // returned its instance.
        QCOMPARE(Container::put(std::make_shared<Other>())->value, 7);
    }

    void factoriesMayLookUpTheirDependencies()
    {
        // The factory runs at the first find, not here, so the Service it needs may be registered
        // afterwards, as happens below.
        Container::lazyPutRecreatable<Repository>([] {
            auto repository = std::make_shared<Repository>();
            repository->provider = Container::find<Service>();
            // Registering other types while being built is allowed.
            Container::put(std::make_shared<Other>());
            return repository;
        });
        auto provider = Container::putPermanent(std::make_shared<Service>(5));
        QCOMPARE(Container::find<Repository>()->provider, provider);
        QVERIFY(Container::isRegistered<Other>());
    }

    void aFailingFactoryLeavesTheRegistrationInPlace()
    {
        bool fail = true;
        Container::lazyPut<Service>([&fail] {
            if (fail)
                throw std::runtime_error("not ready");
            return std::make_shared<Service>(9);
        });
        // The factory's own exception passes through find unchanged instead of being turned into a
        // ContainerError.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Container::find<Service>());
        QVERIFY(Container::isRegistered<Service>());
        fail = false;
        // The factory has to run a second time here, so a build that threw must not leave the type
        // looking as if it were still being built.
        QCOMPARE(Container::find<Service>()->value, 9);
    }

    void aCycleIsReportedNotRecursedForever()
    {
        Container::lazyPut<Cycle>([] {
            // This inner find throws because the outer one is still building the type. The error
            // leaves the factory and reaches the outer caller, so the next line never runs.
            Container::find<Cycle>();
            return std::make_shared<Cycle>();
        });
        QVERIFY_THROWS_EXCEPTION(ContainerError, Container::find<Cycle>());
    }

    void interfacesAreRegisteredByTheirOwnType()
    {
        // The type has to be written out: deduced from the argument it would be Implementation,
        // and a lookup by Interface would find nothing.
        Container::put<Interface>(std::make_shared<Implementation>());
        QCOMPARE(Container::find<Interface>()->name(), QStringLiteral("impl"));
        QVERIFY(!Container::isRegistered<Implementation>());
    }

    void destructorsMayUseTheContainer()
    {
        Noisy::sawItself = true;
        // The returned pointer is not kept, which leaves the container as the only owner.
        // Otherwise remove would not run the destructor and the flag would stay true.
        Container::put(std::make_shared<Noisy>());
        QVERIFY(Container::remove<Noisy>());
        // False means the entry had already left the registry when the object was destroyed, so a
        // destructor never finds its own half-dead object.
        QVERIFY(!Noisy::sawItself);

        Noisy::sawItself = true;
        Container::putPermanent(std::make_shared<Noisy>());
        Container::reset();
        QVERIFY(!Noisy::sawItself);
    }

    // A session's controllers are dropped by their group, whatever their
    // types; permanent ones and other groups stay.
    void removingAGroupDropsItsMembersOnly()
    {
        auto service = Container::put(std::make_shared<Service>(1));
        Container::lazyPutRecreatable<Other>([] { return std::make_shared<Other>(); });
        // Builds the instance now, so that its absence after removeGroup shows it was really
        // dropped.
        Container::find<Other>();
        Container::putPermanent(std::make_shared<Repository>());
        Container::put(std::make_shared<Service>(2), QStringLiteral("tagged"));
        // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct
        // types, and the list needs one common type.
        for (auto add : {+[] { Container::addToGroup<Service>(QStringLiteral("session")); },
                         +[] { Container::addToGroup<Other>(QStringLiteral("session")); },
                         +[] { Container::addToGroup<Repository>(QStringLiteral("session")); },
                         +[] { Container::addToGroup<Service>(QStringLiteral("other"), QStringLiteral("tagged")); }})
            add();

        // Counts Service and Other. Repository is in the group too but is permanent, so it neither
        // goes nor counts.
        QCOMPARE(Container::removeGroup(QStringLiteral("session")), 2);
        QVERIFY(!Container::isRegistered<Service>());
        QVERIFY(Container::isRegistered<Other>()); // re-creatable: the factory stays
        QVERIFY(!Container::hasInstance<Other>());
        QVERIFY(Container::isRegistered<Repository>());
        QVERIFY(Container::isRegistered<Service>(QStringLiteral("tagged")));
        QCOMPARE(Container::removeGroup(QStringLiteral("nobody")), 0);
        // Only a registered type can join a group; Cycle is not registered in this test.
        QVERIFY_THROWS_EXCEPTION(ContainerError, Container::addToGroup<Cycle>(QStringLiteral("session")));
    }
};

QTEST_APPLESS_MAIN(TestContainer)
#include "test_container.moc"
