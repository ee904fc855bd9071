// A client device (mode 1) reads and writes the shop server's categories,
// reads its settings and its catalogues, through its own repositories and
// providers, over real HTTP against the real shop server.

#include "await_task.h"
#include "remote/catalogs_api_provider.h"
#include "remote/catalogs_repository.h"
#include "remote/category_repository.h"
#include "client_mode_fixture.h"
#include "remote/credential_store.h"
#include "remote/configuration_api_provider.h"
#include "remote/configuration_repository.h"

#include "core/container.h"
#include "local/category_local_data_source.h"
#include "local/configuration_local_data_source.h"
#include "local/database_helper.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::outcome;
using TestSupport::failureOf;

namespace {

void exec(const QString &sql)
{
    QSqlQuery query(DatabaseHelper::instance().database());
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
}

Category newCategory(const QString &name)
{
    // As the category dialog builds it.
    Category category;
    category.name = name;
    category.createdAt = DateTime::now();
    category.updatedAt = category.createdAt;
    category.status = true;
    category.syncStatus = QStringLiteral("PENDING_CREATE");
    return category;
}

qint64 seedCategory(const QString &name)
{
    Category category = newCategory(name);
    category.syncStatus = QStringLiteral("SYNCED");
    return Container::find<CategoryLocalDataSource>()->insertItem(category);
}

QStringList namesOf(const QList<Category> &categories)
{
    QStringList names;
    for (const Category &category : categories)
        names.append(category.name);
    names.sort();
    return names;
}

const QString UpdatedAt = QStringLiteral("2025-03-01T09:30:15.000");

} // namespace

class TestClientModeCatalogues : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientModeFixture> f;

    std::shared_ptr<CategoryRepository> categories()
    {
        auto provider = f->clientProvider<CategoryApiProvider>();
        return std::make_shared<CategoryRepository>(provider, nullptr);
    }

    std::shared_ptr<ConfigurationApiProvider> configurationProvider()
    {
        return f->clientProvider<ConfigurationApiProvider>();
    }

    std::shared_ptr<CatalogsApiProvider> catalogsProvider()
    {
        return f->clientProvider<CatalogsApiProvider>();
    }

private slots:
    void init()
    {
        Logger::shared()->setConsoleEnabled(false);
        f = std::make_unique<ClientModeFixture>();
        QVERIFY(f->started());
        QVERIFY(f->signInAsClient());
    }
    void cleanup() { f.reset(); }

    void categoriesListAndSearch()
    {
        for (const QString &name : {QStringLiteral("BEBIDAS"), QStringLiteral("BEBIDAS LIGHT"),
                                    QStringLiteral("ABARROTES"), QStringLiteral("LIMPIEZA")})
            seedCategory(name);
        const auto repository = categories();

        // A page of two, and the total over every page.
        auto page = await(repository->getPage(1, 2));
        QCOMPARE(page.data.size(), 2);
        QCOMPARE(page.totalCount, 4);
        page = await(repository->getPage(2, 2));
        QCOMPARE(page.data.size(), 2);

        // The search text goes as "value" and matches part of the name (no
        // column is sent, which the server would take as an exact filter).
        page = await(repository->getPage(1, 10, RepositoryContexts::DefaultContext, QStringLiteral("bebi")));
        QCOMPARE(namesOf(page.data), (QStringList{QStringLiteral("BEBIDAS"), QStringLiteral("BEBIDAS LIGHT")}));
        QCOMPARE(page.totalCount, 2);
        // The local id of the server comes as the record's id.
        QVERIFY(page.data.first().id && *page.data.first().id > 0);

        const auto dialog = await(repository->fetchDialogItems(QStringLiteral("limp")));
        QCOMPARE(namesOf(dialog.data), QStringList{QStringLiteral("LIMPIEZA")});
    }

    void categoryCreateUpdateDelete()
    {
        const auto repository = categories();
        const auto store = Container::find<CategoryLocalDataSource>();

        QCOMPARE(outcome(repository->createCategory(newCategory(QStringLiteral("SNACKS")))), QStringLiteral("ok"));
        auto page = await(repository->getPage(1, 10));
        QCOMPARE(page.data.size(), 1);
        Category created = page.data.first();
        QCOMPARE(created.name, QStringLiteral("SNACKS"));
        auto stored = store->getItemById(*created.id);
        QVERIFY(stored);
        QCOMPARE(stored->name, QStringLiteral("SNACKS"));
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_CREATE"));
        QVERIFY(stored->status);

        // The same name again: the server's refusal reaches the caller, and
        // nothing is written.
        QCOMPARE(outcome(repository->createCategory(newCategory(QStringLiteral("SNACKS")))),
                 QStringLiteral("Ya existe una categoría con el nombre \"SNACKS\""));
        QCOMPARE(store->getTotalCount({}, {QStringLiteral("name")}, QString()), 1);

        // Rename: the record with its id goes back to the server.
        created.name = QStringLiteral("SNACKS Y GOLOSINAS");
        created.syncStatus = QStringLiteral("PENDING_UPDATE");
        QCOMPARE(outcome(repository->updateCategory(created)), QStringLiteral("ok"));
        stored = store->getItemById(*created.id);
        QCOMPARE(stored->name, QStringLiteral("SNACKS Y GOLOSINAS"));
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(store->getTotalCount(), 1);

        // An update of a category the server does not have.
        Category ghost = created;
        ghost.id = 999;
        QCOMPARE(outcome(repository->updateCategory(ghost)), QStringLiteral("No se encontró la categoría con id 999"));

        // Delete: soft on the server, and gone from the client's list.
        QCOMPARE(outcome(repository->deleteCategory(*created.id)), QStringLiteral("ok"));
        stored = store->getItemById(*created.id);
        QVERIFY(!stored->status);
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_DELETE"));
        QCOMPARE(await(repository->getPage(1, 10)).totalCount, 0);

        // A delete the server refuses is never reported as done.
        const QString refused = outcome(repository->deleteCategory(4242));
        QVERIFY2(refused.contains(QStringLiteral("4242")), qPrintable(refused));
    }

    void configurationsAreReadFromTheServer()
    {
        const auto provider = configurationProvider();
        ConfigurationRepository repository(provider, nullptr, nullptr);
        QVERIFY(!repository.isLocal());

        // Nothing downloaded on the server yet: none, not an error.
        QVERIFY(!await(repository.getActiveConfiguration()));
        QVERIFY(!await(repository.getActiveInventoryConfiguration()));

        Container::find<ConfigurationLocalDataSource>()->insertItem(Configuration::fromMap({
            {QStringLiteral("remote_id"), 40},
            {QStringLiteral("decimal_quantity"), 3},
            {QStringLiteral("created_at"), UpdatedAt},
            {QStringLiteral("updated_at"), UpdatedAt},
        }));
        Container::find<InventoryConfigurationLocalDataSource>()->insertItem(InventoryConfiguration::fromMap({
            {QStringLiteral("remote_id"), 7},
            {QStringLiteral("stock_control"), true},
            {QStringLiteral("created_at"), UpdatedAt},
            {QStringLiteral("updated_at"), UpdatedAt},
        }));

        const auto general = await(repository.getActiveConfiguration());
        QVERIFY(general);
        QCOMPARE(general->decimalQuantity, 3);
        QCOMPARE(general->remoteId, std::optional<qint64>(40));
        const auto inventory = await(repository.getActiveInventoryConfiguration());
        QVERIFY(inventory);
        QVERIFY(inventory->stockControl);
        QCOMPARE(inventory->remoteId, std::optional<qint64>(7));

        // The pulls need a local table: nothing is asked, nothing fails.
        QCOMPARE(outcome(repository.syncInitialConfigurations()), QStringLiteral("ok"));
        QCOMPARE(outcome(repository.syncConfigurationsByDate()), QStringLiteral("ok"));
    }

    void configurationsChangedSince()
    {
        const auto provider = configurationProvider();
        const DateTime stamp = *DateTime::parseIso(UpdatedAt);

        // No record on the server: the JSON null reads as none.
        QVERIFY(!await(provider->getConfigurationByDate(stamp)));

        Container::find<ConfigurationLocalDataSource>()->insertItem(Configuration::fromMap({
            {QStringLiteral("remote_id"), 40},
            {QStringLiteral("decimal_quantity"), 4},
            {QStringLiteral("created_at"), UpdatedAt},
            {QStringLiteral("updated_at"), UpdatedAt},
        }));
        Container::find<InventoryConfigurationLocalDataSource>()->insertItem(InventoryConfiguration::fromMap({
            {QStringLiteral("remote_id"), 7},
            {QStringLiteral("stock_control"), true},
            {QStringLiteral("created_at"), UpdatedAt},
            {QStringLiteral("updated_at"), UpdatedAt},
        }));

        // Unchanged since the stamp: the server's 404 is "nothing new".
        QVERIFY(!await(provider->getConfigurationByDate(stamp)));
        QVERIFY(!await(provider->getInventoryConfigurationByDate(stamp)));
        // Changed since a second earlier: the record.
        const DateTime earlier = stamp.addMicroseconds(-1000000);
        const auto general = await(provider->getConfigurationByDate(earlier));
        QVERIFY(general);
        QCOMPARE(general->decimalQuantity, 4);
        const auto inventory = await(provider->getInventoryConfigurationByDate(earlier));
        QVERIFY(inventory);
        QVERIFY(inventory->stockControl);
    }

    void catalogues()
    {
        exec(QStringLiteral("INSERT INTO cat_unit_types (id, remote_id, description, created_at, updated_at) VALUES "
                            "('NIU', 'NIU', 'UNIDAD', '2025-01-01T00:00:00', '2025-01-01T00:00:00')"));
        exec(QStringLiteral("INSERT INTO cat_unit_types (id, remote_id, description, created_at, updated_at) VALUES "
                            "('KGM', 'KGM', 'KILOGRAMO', '2025-01-01T00:00:00', '2025-01-01T00:00:00')"));
        const auto provider = catalogsProvider();
        CatalogsRepository repository(provider, nullptr);
        QVERIFY(!repository.hasLocalCatalogs());

        // The pickers' catalogue, as the screens ask for it.
        const QList<QVariantMap> units = await(repository.getCatalogItemsForSelection(QStringLiteral("cat_unit_types")));
        QCOMPARE(units.size(), 2);
        QStringList descriptions;
        for (const QVariantMap &unit : units) {
            QCOMPARE(unit.keys(), (QStringList{QStringLiteral("description"), QStringLiteral("id")}));
            descriptions.append(unit.value(QStringLiteral("description")).toString());
        }
        descriptions.sort();
        QCOMPARE(descriptions, (QStringList{QStringLiteral("KILOGRAMO"), QStringLiteral("UNIDAD")}));

        // Every table the screens ask for is accepted by the server.
        for (const QString &table : {QStringLiteral("cat_document_types"), QStringLiteral("state_types"),
                                     QStringLiteral("cat_affectation_igv_types"), QStringLiteral("person_types"),
                                     QStringLiteral("cat_identity_document_types"),
                                     QStringLiteral("payment_method_types")}) {
            const QList<QVariantMap> rows = await(repository.getCatalogItemsForSelection(table));
            QCOMPARE(rows.size(), LocalTableAccess::getColumnsForSelection(table, QStringLiteral("description")).size());
        }
        // A table the server refuses gives an empty list.
        QVERIFY(await(repository.getCatalogItemsForSelection(QStringLiteral("users"))).isEmpty());

        // The whole download answers the ten members; the client-mode pull
        // stores nothing and asks nothing.
        const auto all = await(provider->getAllCatalogs());
        QVERIFY(all);
        QCOMPARE(all->size(), 10);
        const QVariantList unitTypes = all->value(QStringLiteral("unitTypes")).toList();
        QCOMPARE(unitTypes.size(), 2);
        QCOMPARE(outcome(repository.syncAllData()), QStringLiteral("ok"));
    }

    void withoutTokenNothingIsRead()
    {
        seedCategory(QStringLiteral("BEBIDAS"));
        f->credentials()->setToken(QString());
        const auto repository = categories();
        QCOMPARE(failureOf(repository->getPage(1, 10)), QStringLiteral("Token inválido o expirado"));
        QVERIFY(await(catalogsProvider()->getCatalogItemsForSelection(QStringLiteral("cat_unit_types"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestClientModeCatalogues)
#include "test_client_mode_catalogues.moc"
