// The quotation form over the sample shop's database: the catalogue, units,
// quantities and prices (with and without the price permission), the
// totals with IGV, the refusals of a save, a save as new and as an edit.
#include "ui/quotations/quotation_form_controller.h"

#include "await_task.h"
#include "pos_fixture.h"

#include "core/container.h"
#include "core/date_time.h"
#include "core/preferences.h"
#include "remote/quotation_repository.h"

#include <QTest>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <memory>

using Sample = PosFixture::Sample;

// Tests that need a form get one from makeForm, fill it through add() or directly through its
// lines, customer and header parts, and save it by awaiting saveQuotationTask(). The outcome is
// then read from the recorded messages, with plain SQL, or through QuotationRepository. init
// builds a new fixture for each test, which is why queries can read the quotations table without a
// filter.
class TestQuotationForm : public QObject
{
    Q_OBJECT

private:
    // Owns the test's shop. Forms are locals of the test functions, so they are gone before
    // cleanup releases the fixture.
    std::unique_ptr<PosFixture> m_fx;

    // Waits for the task and turns its ending into text, where "ok" is success and anything else
    // becomes the failure message. A failed check returns from this helper only: the test is
    // marked as failed, but its remaining lines still run.
    static void run(QCoro::Task<void> task)
    {
        const QString result = TestSupport::outcome(std::move(task));
        QVERIFY2(result == QStringLiteral("ok"), qPrintable(result));
    }

    // The messages pile up over the whole test, so a repeated refusal has to be checked by its
    // count, not by its presence.
    QStringList texts() const { return m_fx->messages().texts(); }

    // Without arguments the form starts as a new quotation; with "mode" set to "edit" and a
    // "quotation" it opens that one. Both steps are awaited in this order, so the caller gets a
    // form whose cart is already set up.
    std::unique_ptr<QuotationFormController> makeForm(const QVariantMap &arguments = {})
    {
        auto form = std::make_unique<QuotationFormController>();
        // Zero delay, given before onInit() so that the start-up already runs with it.
        form->setTimings({std::chrono::milliseconds(0)});
        run(form->onInit());
        run(form->resolveCartInitialization(arguments));
        return form;
    }

    // Adds `quantity` of the item at `price` as the catalogue's add dialog does.
    void add(QuotationFormController &form, qint64 itemId, double quantity, double price)
    {
        // Awaited to the end, because the dialog opens only as a result of this task; confirmAdd()
        // then has an item to act on.
        run(form.catalogue()->requestAddItemTask(m_fx->item(itemId)));
        QVERIFY(form.catalogue()->addDialogOpen());
        form.catalogue()->confirmAdd(quantity, price);
        QVERIFY(!form.catalogue()->addDialogOpen());
    }

    // Tests that save call this before making the form. The series provides the "COT" prefix that
    // the stored quotation is expected to carry.
    void addCotSeries()
    {
        m_fx->exec(QStringLiteral("INSERT INTO series (establishment_id, document_type_id, number, correlative, "
                                  "created_at, updated_at) VALUES (1, 'COT', 'COT', 1, datetime('now'), "
                                  "datetime('now'))"));
    }

private slots:
    void init() { m_fx = std::make_unique<PosFixture>(); }
    // The clock is replaced for the whole process, so it is restored here too: a test that stops
    // at a failed check would otherwise leave its frozen time to the next one.
    void cleanup()
    {
        DateTime::resetClock();
        m_fx.reset();
    }

    // Checks the defaults of a new form: the walk-in customer, soles, payment term "01" and an
    // empty cart, followed by the catalogue and the permissions.
    void startsAsANewQuotation()
    {
        auto form = makeForm({{"mode", "create"}});
        QVERIFY(!form->isEditMode());
        QCOMPARE(form->customer()->selectedCustomerName(), QStringLiteral("CLIENTES - VARIOS"));
        QCOMPARE(form->header()->selectedCurrency(), QStringLiteral("PEN"));
        QCOMPARE(form->header()->selectedPaymentTerm(), QStringLiteral("01"));
        QVERIFY(form->header()->paymentTermShown());
        // The terms offered are the catalogue's rows as {id, description} texts.
        const QVariantMap firstTerm = form->header()->paymentTermOptions().first().toMap();
        // The ids must be text: as a number, "01" would lose its zero and no longer match the
        // selected term.
        QCOMPARE(firstTerm.value("id").typeId(), QMetaType::QString);
        QVERIFY(!firstTerm.value("description").toString().isEmpty());
        QCOMPARE(form->lines()->lineCount(), 0);
        QVERIFY(!form->isLoading());
        // The catalogue's first pages arrived through the "pos" streams.
        QTRY_COMPARE(form->catalogue()->totalItems(), Sample::itemCount);
        QCOMPARE(form->catalogue()->totalPages(), 1);
        // The "Todas" entry is there without waiting, while the stored categories arrive later;
        // hence a plain comparison here and a QTRY on the next line.
        QCOMPARE(form->catalogue()->categoriesList().first().toMap().value("name").toString(), QStringLiteral("Todas"));
        QTRY_VERIFY(form->catalogue()->categoriesList().size() > 1);
        // The sample user holds just this one permission, so purchase prices are shown while sale
        // prices stay locked.
        QCOMPARE(form->userPermissions(), QStringList{QStringLiteral("sales.purchase_unit_price")});
        QVERIFY(!form->canModifyPrices());
        QVERIFY(form->showPurchasePrice());
    }

    void catalogueSearchAndCategories()
    {
        auto form = makeForm();
        // Waits for the full first page before searching, so that the count of 1 below can only
        // come from the search.
        QTRY_COMPARE(form->catalogue()->totalItems(), Sample::itemCount);
        form->catalogue()->onSearchChanged(QStringLiteral("arroz"));
        QTRY_COMPARE(form->catalogue()->totalItems(), 1);
        QCOMPARE(form->catalogue()->itemList().first().id.value_or(0), Sample::rice);
        form->catalogue()->clearSearch();
        QTRY_COMPARE(form->catalogue()->totalItems(), Sample::itemCount);

        // The drinks category (filtered by its back-office id).
        qint64 drinks = -1;
        // The id is looked up by name instead of being written into the test. If the category is
        // missing, -1 remains and the check after the loop stops the test.
        for (const QVariant &row : form->catalogue()->categoriesList())
            if (row.toMap().value("name").toString() == QStringLiteral("Bebidas"))
                drinks = row.toMap().value("id").toLongLong();
        QVERIFY(drinks > 0);
        form->catalogue()->setCategory(int(drinks));
        QVERIFY(form->catalogue()->isCategorySelected());
        QCOMPARE(form->catalogue()->selectedCategoryName(), QStringLiteral("Bebidas"));
        QTRY_COMPARE(form->catalogue()->totalItems(), 2);
        form->catalogue()->resetCategory();
        QVERIFY(!form->catalogue()->isCategorySelected());
        QTRY_COMPARE(form->catalogue()->totalItems(), Sample::itemCount);

        // Upper-case "BEB" finds "Bebidas", so case is ignored. The category filter is checked
        // without waiting, unlike the item search.
        form->catalogue()->onCategoriesSearchChanged(QStringLiteral("BEB"));
        QCOMPARE(form->catalogue()->filteredCategories().size(), 1);
        form->catalogue()->clearCategoriesSearch();
        QCOMPARE(form->catalogue()->filteredCategories().size(), form->catalogue()->categoriesList().size());

        // Pages out of range are ignored.
        form->catalogue()->changePage(0);
        // The sample items fit on one page, so 2 is already past the end, just as 0 is before the
        // start.
        form->catalogue()->changePage(2);
        QCOMPARE(form->catalogue()->currentPage(), 1);
    }

    // The customer field: each text typed is searched, and the text is
    // released exactly as often as it is held (the search used to release
    // it once too often, and typing a name corrupted the heap). The typed
    // text's reference count is back where it was once every copy made by
    // the searches has been replaced.
    void typedCustomerNamesAreSearched()
    {
        auto form = makeForm();
        QTRY_VERIFY(!form->customer()->customersList().isEmpty());
        QString typed = QStringLiteral("Ñiq");
        typed += QStringLiteral("ue"); // its own heap data, counted
        // A second owner of the same text data. It is counted in `before`, and its content is
        // compared at the end to show that the characters survived.
        const QString keep = typed;
        // Reads the counter inside the string's shared data. The lambda captures by reference, so
        // it adds no owner of its own.
        const auto references = [&] { return typed.data_ptr().d_ptr()->ref_.loadRelaxed(); };
        const int before = references();
        // Repeating the same search makes an imbalance add up: one release too many per search
        // would leave the count three too low.
        for (int i = 0; i < 3; ++i)
            form->customer()->filterCustomers(typed);
        QTRY_COMPARE(form->customer()->customersList().size(), 1);
        QCOMPARE(form->customer()->customersList().first().toMap().value("name").toString(), QStringLiteral("Luis Ñique"));
        QVERIFY(form->customer()->showCustomerResults());
        // Empty text brings back the longer list and hides the results. It also makes the searches
        // let go of the typed text, without which the count below could not return to `before`.
        form->customer()->filterCustomers(QString());
        QTRY_VERIFY(form->customer()->customersList().size() > 1);
        QVERIFY(!form->customer()->showCustomerResults());
        QCOMPARE(references(), before);
        QCOMPARE(keep, QStringLiteral("Ñique"));
    }

    // What a catalogue row's picture loads: the product's own file, a web
    // address, or nothing (never the data's bare placeholder name, which
    // the view would take for a path of its own resources).
    void cataloguePictureSources()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("queso.png"));
        // The file has to exist on disk, because a path to a missing file yields no source, as
        // "gone.png" shows further down.
        QImage(4, 4, QImage::Format_RGB32).save(file);
        Item item;
        item.image = QStringLiteral("imagen-no-disponible.jpg");
        QCOMPARE(QuotationCatalogue::pictureSourceOf(item), QString());
        // The product's own file is used even though `image` still holds the placeholder name.
        item.imageMedium = file;
        QCOMPARE(QuotationCatalogue::pictureSourceOf(item), QUrl::fromLocalFile(file).toString());
        item.imageMedium = dir.filePath(QStringLiteral("gone.png"));
        QCOMPARE(QuotationCatalogue::pictureSourceOf(item), QString());
        // imageMedium still points to the missing file here, so this also shows that the web
        // address is used when the local file is gone.
        item.image = QStringLiteral("https://tienda.example/storage/queso.png");
        QCOMPARE(QuotationCatalogue::pictureSourceOf(item), *item.image);
        item.image.reset();
        item.imageMedium.reset();
        QCOMPARE(QuotationCatalogue::pictureSourceOf(item), QString());
    }

    // Expected rows as text, with "*" after the current page and "..." for a gap. In ten pages,
    // page 5 shows its neighbours 4 and 6 plus both ends, while page 1 or 10 shows three pages on
    // its own side. Four pages need no gap, and a total of 0 gives no buttons.
    void pageButtons_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("shown");
        QTest::newRow("10 at 1") << 1 << 10 << "1* 2 3 ... 10";
        QTest::newRow("10 at 5") << 5 << 10 << "1 ... 4 5* 6 ... 10";
        QTest::newRow("10 at 10") << 10 << 10 << "1 ... 8 9 10*";
        QTest::newRow("4 at 1") << 1 << 4 << "1* 2 3 4";
        QTest::newRow("4 at 4") << 4 << 4 << "1 2 3 4*";
        QTest::newRow("1") << 1 << 1 << "1*";
        QTest::newRow("0") << 1 << 0 << "";
    }

    void pageButtons()
    {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(QString, shown);
        QStringList parts;
        // Flattens the button maps into the notation of the data rows: a "gap" entry has no page
        // number, and the others carry "page" and "current".
        for (const QVariant &button : QuotationCatalogue::pageButtonsFor(current, total)) {
            const QVariantMap map = button.toMap();
            if (map.value("kind").toString() == QStringLiteral("gap"))
                parts << QStringLiteral("...");
            else
                parts << QString::number(map.value("page").toInt()) + (map.value("current").toBool() ? "*" : "");
        }
        QCOMPARE(parts.join(' '), shown);
    }

    // Follows one cart through merging, typed quantities, the add dialog and a change of unit.
    // Later steps count on the lines left by earlier ones, so their order matters.
    void linesUnitsAndQuantities()
    {
        auto form = makeForm();
        const Item cola = m_fx->item(Sample::cola);
        // The first unit type is the product's base unit. `base` is a copy, so changing its price
        // below does not touch the stored unit.
        ItemUnitType base = TestSupport::await(form->catalogue()->getUnitTypesForItem(cola)).first();

        // Same product, unit and price twice: one line with quantity 2.
        form->lines()->addToCartWithPrice(cola, base);
        form->lines()->addToCartWithPrice(cola, base);
        QCOMPARE(form->lines()->lineCount(), 1);
        QCOMPARE(form->lines()->cart().items.first().quantity, 2.0);
        // Another price: a second line, on top.
        base.price1 = 3.0;
        form->lines()->addToCartWithPrice(cola, base);
        QCOMPARE(form->lines()->lineCount(), 2);
        // The new line is read with first() because the latest one goes on top; the line with
        // quantity 2 is now second.
        QCOMPARE(form->lines()->cart().items.first().customPrice.value_or(0), 3.0);

        // Typed quantities: comma as decimal point, letters change nothing,
        // 0 removes the line.
        const QString id = form->lines()->cart().items.first().id;
        QCOMPARE(form->lines()->quantityText(id), QStringLiteral("1"));
        form->lines()->handleQuantityChangeFromWidget(id, QStringLiteral("2,5"));
        QCOMPARE(form->lines()->cart().items.first().quantity, 2.5);
        // 2.5 units at 3.00 make 7.50.
        QCOMPARE(form->lines()->linesList().first().toMap().value("totalText").toString(), QStringLiteral("S/ 7.50"));
        form->lines()->handleQuantityChangeFromWidget(id, QStringLiteral("abc"));
        // Unreadable text keeps the last valid quantity of 2.5 instead of counting as 0, which
        // would remove the line.
        QCOMPARE(form->lines()->cart().items.first().quantity, 2.5);
        form->lines()->handleQuantityChangeFromWidget(id, QStringLiteral("0"));
        QCOMPARE(form->lines()->lineCount(), 1);

        // The add dialog sets the confirmed quantity (not the sum).
        add(*form, Sample::cola, 5, 2.5);
        QCOMPARE(form->lines()->lineCount(), 1);
        // The remaining line already held 2, so adding would have given 7; the confirmed 5
        // replaces it.
        QCOMPARE(form->lines()->cart().items.first().quantity, 5.0);

        // Rice has two active sale units besides its base unit.
        add(*form, Sample::rice, 1, 4.2);
        const QString riceLine = form->lines()->cart().items.first().id;
        form->lines()->changeItemUnit(riceLine);
        // The units are loaded after changeItemUnit() has returned, so the chooser opens a little
        // later.
        QTRY_VERIFY(form->lines()->unitChooserOpen());
        QCOMPARE(form->lines()->unitChooserUnits().size(), 3);
        QVERIFY(form->lines()->unitChooserUnits().first().toMap().value("isCurrent").toBool());
        // Finds the box by its price text, so the test does not depend on the order of the packs.
        // Row 0 is the current base unit, so the check for a row above 0 covers both "not found"
        // and "wrong unit".
        int boxRow = -1;
        for (int i = 0; i < form->lines()->unitChooserUnits().size(); ++i)
            if (form->lines()->unitChooserUnits().at(i).toMap().value("priceText").toString() == QStringLiteral("S/ 48.00"))
                boxRow = i;
        QVERIFY(boxRow > 0);
        // Each pack shows its own purchase price (rice costs 3.50 a unit),
        // with two decimals, in the table and on the phone cards alike.
        QMap<QString, QString> packCost, packCard;
        for (const QVariant &unit : form->lines()->unitChooserUnits()) {
            const QVariantMap row = unit.toMap();
            packCost.insert(row.value("description").toString(), row.value("purchaseText").toString());
            packCard.insert(row.value("description").toString(), row.value("purchaseShort").toString());
        }
        // The unit cost times the pack size: 12 x 3.50 = 42.00 and 6 x 3.50 = 21.00.
        const QMap<QString, QString> expectedCost{{QStringLiteral("Caja x12"), QStringLiteral("S/ 42.00")},
                                                  {QStringLiteral("Paquete x6"), QStringLiteral("S/ 21.00")}};
        for (auto it = expectedCost.begin(); it != expectedCost.end(); ++it) {
            QCOMPARE(packCost.value(it.key()), it.value());
            QCOMPARE(packCard.value(it.key()), QStringLiteral("PC: ") + it.value());
        }
        // The base unit, first: its own cost, two decimals ("PC: S/ 3.5" before).
        QCOMPARE(form->lines()->unitChooserUnits().first().toMap().value("purchaseShort").toString(),
                 QStringLiteral("PC: S/ 3.50"));
        // Takes the row's position in unitChooserUnits(). Choosing a unit moves the line to that
        // unit's own price and code, so 4.20 becomes 48.00.
        form->lines()->chooseUnit(boxRow);
        QVERIFY(!form->lines()->unitChooserOpen());
        QCOMPARE(form->lines()->cart().items.first().customPrice.value_or(0), 48.0);
        QCOMPARE(form->lines()->cart().items.first().unitType, QStringLiteral("BX"));
        QVERIFY(!form->isLoading());
    }

    // The same tap is tried before and after the permission is granted: first it only produces a
    // message, then it opens the editor.
    void pricesNeedThePermission()
    {
        auto form = makeForm();
        add(*form, Sample::cola, 1, 2.5);
        const QString id = form->lines()->cart().items.first().id;
        form->lines()->handlePriceTap(id);
        QVERIFY(!form->lines()->priceEditorOpen());
        QVERIFY(texts().contains(QStringLiteral("No tienes permisos para modificar precios")));

        // The permission is created first and then granted to user 3, so that the grant refers to
        // an existing row.
        m_fx->exec(QStringLiteral("INSERT INTO cat_permissions (id, name, permission_type) "
                                  "VALUES ('sales.modify_prices', 'Modificar precios', 'sales')"));
        m_fx->exec(QStringLiteral("INSERT INTO user_permissions (user_id, permission_id, created_at) VALUES (3, "
                                  "'sales.modify_prices', datetime('now'))"));
        // The form read its permissions when it was made, so a grant written to the database
        // afterwards counts only once they are loaded again.
        run(form->loadUserPermissions());
        QVERIFY(form->canModifyPrices());
        form->lines()->handlePriceTap(id);
        QVERIFY(form->lines()->priceEditorOpen());
        QCOMPARE(form->lines()->priceEditorText(), QStringLiteral("2.50"));
        // Unlike typed quantities, a price with a comma is refused. So are a negative and an empty
        // one, and the editor stays open after all three.
        QVERIFY(!form->lines()->applyPriceEdit(QStringLiteral("12,50")));
        QVERIFY(!form->lines()->applyPriceEdit(QStringLiteral("-1")));
        QVERIFY(!form->lines()->applyPriceEdit(QString()));
        QVERIFY(form->lines()->priceEditorOpen());
        QVERIFY(form->lines()->applyPriceEdit(QStringLiteral("0")));
        // Zero is a valid price. The fallback of -1 keeps "no custom price" from passing as 0.
        QCOMPARE(form->lines()->cart().items.first().customPrice.value_or(-1), 0.0);
        form->lines()->handlePriceTap(id);
        QVERIFY(form->lines()->applyPriceEdit(QStringLiteral("12.5")));
        QCOMPARE(form->lines()->cart().items.first().customPrice.value_or(-1), 12.5);
    }

    // The refusals come in a fixed order: an empty cart is reported first, so a product has to be
    // added before the customer check can be reached.
    void saveRefusals()
    {
        addCotSeries();
        auto form = makeForm();
        // This call gives nothing to await, hence the QTRY on the message; the later attempts
        // await saveQuotationTask() and can compare at once.
        form->saveQuotation();
        QTRY_VERIFY(texts().contains(QStringLiteral("Agregue al menos un producto")));

        add(*form, Sample::cola, 1, 2.5);
        const QString walkIn =
            QStringLiteral("Debe seleccionar un cliente diferente a \"CLIENTES - VARIOS\" para generar la cotización");
        // The starting customer, the walk-in person chosen (local id 2 on
        // this device) and no customer after the clear button.
        run(form->saveQuotationTask());
        // The same text is expected after each of the three attempts, so the count must rise by
        // exactly one every time.
        QCOMPARE(texts().count(walkIn), 1);
        form->customer()->selectCustomer(m_fx->person(Sample::walkIn));
        run(form->saveQuotationTask());
        QCOMPARE(texts().count(walkIn), 2);
        form->customer()->clearCustomer();
        QCOMPARE(form->customer()->selectedCustomerId(), 0);
        run(form->saveQuotationTask());
        QCOMPARE(texts().count(walkIn), 3);
        // None of the four refused saves may leave a row behind.
        QCOMPARE(m_fx->scalar("SELECT COUNT(*) FROM quotations").toInt(), 0);
    }

    void missingUserIdGrantsNothing()
    {
        // Destroys the fixture from init before the next one is built. Assigning the new one
        // directly would have both alive for a moment.
        m_fx.reset();
        PosFixture::Options options;
        options.remoteUserId = QString();
        m_fx = std::make_unique<PosFixture>(options);
        addCotSeries();
        auto form = makeForm();
        QVERIFY(form->userPermissions().isEmpty());
        QVERIFY(!form->isAdmin());
        add(*form, Sample::cola, 1, 2.5);
        // With a series, a product and a real customer in place, the missing user id is the one
        // thing left to refuse.
        form->customer()->selectCustomer(m_fx->person(Sample::ana));
        run(form->saveQuotationTask());
        QVERIFY2(texts().contains(QStringLiteral("Error: No se pudo identificar al usuario")),
                 qPrintable(texts().join(" | ")));
        QCOMPARE(m_fx->scalar("SELECT COUNT(*) FROM quotations").toInt(), 0);
        // The loading state must end after a refused save as well, not just after a successful
        // one.
        QVERIFY(!form->isLoading());
    }

    // One taxed and one exonerated line, followed from the cart to the stored row. Cola at 118.00
    // includes 18 % IGV: 118 / 1.18 = 100 base and 18 tax. Milk, 2 x 25.00, adds 50 without tax,
    // so the total is 168.
    void savesWithTaxes()
    {
        addCotSeries();
        auto form = makeForm();
        bool saved = false;
        connect(form.get(), &QuotationFormController::saved, this, [&] { saved = true; });
        add(*form, Sample::cola, 1, 118.0);
        add(*form, Sample::milk, 2, 25.0); // exonerated ("20")
        QCOMPARE(form->lines()->total(), 168.0);
        // Compared with a tolerance because dividing by 1.18 has no exact result in binary
        // floating point.
        QVERIFY(std::abs(form->lines()->totalTaxed() - 100.0) < 1e-9);
        QVERIFY(std::abs(form->lines()->totalIgv() - 18.0) < 1e-9);
        form->customer()->selectCustomer(m_fx->person(Sample::ana));
        form->header()->setDeliveryDays(QStringLiteral("5"));
        form->header()->setObservation(QStringLiteral("Precios sujetos a stock"));
        run(form->saveQuotationTask());
        QVERIFY2(saved, qPrintable(texts().join(" | ")));

        const qint64 id = m_fx->scalar("SELECT id FROM quotations").toLongLong();
        const Quotation q = *TestSupport::await(Container::find<QuotationRepository>()->getQuotationWithRelationsById(id));
        QCOMPARE(q.prefix.value_or(QString()), QStringLiteral("COT"));
        QVERIFY(q.number.has_value());
        QCOMPARE(q.customerId, Sample::ana);
        // The back-office id is stored next to the local customerId; the two are separate numbers.
        QCOMPARE(q.customerRemoteId.value_or(0), 7);
        QCOMPARE(q.userId, Sample::cashier);
        QCOMPARE(q.stateTypeId, QStringLiteral("01"));
        QCOMPARE(q.total, 168.0);
        QVERIFY(std::abs(q.totalTaxed - 100) < 1e-9);
        QVERIFY(std::abs(q.totalIgv - 18) < 1e-9);
        QVERIFY(std::abs(q.totalTaxes - 18) < 1e-9);
        QCOMPARE(q.totalExonerated, 50.0);
        // The value before tax covers both lines: 100 taxed plus 50 exonerated.
        QVERIFY(std::abs(q.totalValue - 150) < 1e-9);
        QCOMPARE(q.deliveryDate.value_or(QString()), QStringLiteral("5"));
        QCOMPARE(q.description, QStringLiteral("Precios sujetos a stock"));
        QCOMPARE(q.syncStatus, QStringLiteral("PENDING_CREATE"));
        QCOMPARE(q.items.size(), 2);
        // Lines are stored in cart order, newest first, so the milk added last is at 0.
        const QuotationItem &milk = q.items.at(0);
        const QuotationItem &cola = q.items.at(1);
        QCOMPARE(milk.affectationIgvTypeId, QStringLiteral("20"));
        QCOMPARE(milk.unitValue, 25.0);
        QCOMPARE(milk.totalValue, 50.0);
        QCOMPARE(milk.totalIgv, 0.0);
        QCOMPARE(cola.affectationIgvTypeId, QStringLiteral("10"));
        QVERIFY(std::abs(cola.unitValue - 100) < 1e-9);
        QVERIFY(std::abs(cola.totalIgv - 18) < 1e-9);
        QCOMPARE(cola.percentageIgv, 18.0);
        QCOMPARE(cola.snapshot()->description.value_or(QString()), QStringLiteral("Gaseosa Cola 500ml"));
    }

    // Saves a quotation, opens the stored copy in a second form, changes it and saves again. The
    // same row must be updated, and what was not changed must survive.
    void editsAStoredQuotation()
    {
        addCotSeries();
        auto first = makeForm();
        add(*first, Sample::cola, 3, 10.0);
        add(*first, Sample::rice, 1, 4.2);
        first->customer()->selectCustomer(m_fx->person(Sample::ana));
        first->header()->setDeliveryDays(QStringLiteral("7"));
        run(first->saveQuotationTask());
        const qint64 id = m_fx->scalar("SELECT id FROM quotations").toLongLong();
        auto repository = Container::find<QuotationRepository>();
        const Quotation stored = *TestSupport::await(repository->getQuotationWithRelationsById(id));
        // 3 x 10.00: the base in cents, as a sale of the line carries it
        // (30 / 1.18 rounded), and the IGV the rest of the total.
        QCOMPARE(stored.items.at(1).totalBaseIgv, 25.42);
        // An exact comparison on purpose: QCOMPARE would accept a tiny remainder left by computing
        // 30 - 25.42 in floating point.
        QVERIFY(stored.items.at(1).totalIgv == 4.58);

        auto form = makeForm({{"mode", "edit"}, {"quotation", QVariant::fromValue(stored)}});
        QVERIFY(form->isEditMode());
        QCOMPARE(form->quotationPrefixText(), QStringLiteral("COT"));
        QCOMPARE(form->quotationNumberText(), stored.number.value_or(QString()));
        QCOMPARE(form->customer()->selectedCustomerName(), QStringLiteral("Ana Torres"));
        QCOMPARE(form->header()->deliveryDays(), QStringLiteral("7"));
        QCOMPARE(form->lines()->lineCount(), 2);
        QCOMPARE(form->lines()->cart().items.at(0).item.description.value_or(QString()), QStringLiteral("Arroz Extra 1kg"));
        QCOMPARE(form->lines()->cart().items.at(1).quantity, 3.0);
        // The cart line remembers which stored line it came from.
        QCOMPARE(form->lines()->cart().items.at(1).quotationItemId, stored.items.at(1).id);

        // One line removed, the delivery emptied (keeps the stored one).
        form->lines()->removeFromCart(form->lines()->cart().items.at(0).id);
        form->header()->setDeliveryDays(QString());
        form->header()->setContact(QStringLiteral("Sra. Torres"));
        run(form->saveQuotationTask());
        const Quotation edited = *TestSupport::await(repository->getQuotationWithRelationsById(id));
        // Still one row: the edit updated the quotation instead of inserting a second one.
        QCOMPARE(m_fx->scalar("SELECT COUNT(*) FROM quotations").toInt(), 1);
        QCOMPARE(edited.items.size(), 1);
        // Of the original 34.20, the rice at 4.20 is gone and 3 x 10.00 remains.
        QCOMPARE(edited.total, 30.0);
        QCOMPARE(edited.deliveryDate.value_or(QString()), QStringLiteral("7"));
        QCOMPARE(edited.contact, QStringLiteral("Sra. Torres"));
        // Saving an edit keeps the number already given and does not take the next one from the
        // series.
        QCOMPARE(edited.number, stored.number);
    }

    // A customer made here and not yet in the back office has no back-office
    // id: the quotation is stored without one (its push looks it up once the
    // customer has gone up), never with the walk-in customer's 1, also
    // after an edit.
    void aCustomerMadeHereIsSavedWithoutABackOfficeId()
    {
        addCotSeries();
        // The row names no back-office id and is marked PENDING_CREATE, the state of a customer
        // that has not been sent yet.
        m_fx->exec(QStringLiteral("INSERT INTO persons (identity_document_type_id, number, name, type, status, "
                                  "created_at, updated_at, sync_status) VALUES ('1', '40000007', 'Cliente nuevo', "
                                  "'customers', 1, datetime('now'), datetime('now'), 'PENDING_CREATE')"));
        const qint64 customerId = m_fx->scalar("SELECT id FROM persons WHERE number = '40000007'").toLongLong();
        auto form = makeForm();
        add(*form, Sample::cola, 1, 10.0);
        form->customer()->selectCustomer(m_fx->person(customerId));
        // In the cart, 0 stands for "no back-office id"; in the database the same thing is NULL.
        QCOMPARE(form->lines()->cart().customerRemoteId, 0);
        run(form->saveQuotationTask());
        // IFNULL is needed because joining text with NULL gives NULL in SQL. It also keeps a
        // missing id apart from a stored 0, which would read as "/0".
        const auto storedCustomer = [this] {
            return m_fx->scalar("SELECT customer_id || '/' || IFNULL(customer_remote_id, 'none') FROM quotations")
                .toString();
        };
        const QString madeHere = QString::number(customerId) + QStringLiteral("/none");
        QCOMPARE(storedCustomer(), madeHere);

        const qint64 id = m_fx->scalar("SELECT id FROM quotations").toLongLong();
        const Quotation stored = *TestSupport::await(Container::find<QuotationRepository>()->getQuotationWithRelationsById(id));
        auto edit = makeForm({{"mode", "edit"}, {"quotation", QVariant::fromValue(stored)}});
        // The NULL read from the database becomes 0 again in the cart, so the second save starts
        // from the same state as the first.
        QCOMPARE(edit->lines()->cart().customerRemoteId, 0);
        edit->header()->setContact(QStringLiteral("Sr. Nuevo"));
        run(edit->saveQuotationTask());
        QCOMPARE(storedCustomer(), madeHere);
    }

    // A quotation made or edited here is stamped in UTC with milliseconds
    // and "Z", as the back office's are; its time of issue stays local.
    void savesAreStampedInUtc()
    {
        addCotSeries();
        // The clock stands still at 21:30:00 local time, and 250'000 microseconds are the ".250"
        // of the stamp. The expected values belong to a local zone five hours behind UTC, so this
        // evening is already 02:30 on the next day.
        DateTime::setClock([] { return *DateTime::local(2026, 1, 5, 21, 30, 0, 250'000); });
        auto form = makeForm();
        add(*form, Sample::cola, 1, 10.0);
        form->customer()->selectCustomer(m_fx->person(Sample::ana));
        run(form->saveQuotationTask());
        const auto stamps = [this] {
            // updated_at is still NULL after the first save; COALESCE makes that an empty text
            // that can be compared.
            return QStringList{m_fx->scalar("SELECT created_at FROM quotations").toString(),
                               m_fx->scalar("SELECT COALESCE(updated_at, '') FROM quotations").toString(),
                               m_fx->scalar("SELECT time_of_issue FROM quotations").toString()};
        };
        // The extra parentheses keep the preprocessor from taking the commas inside the braces as
        // further macro arguments.
        QCOMPARE(stamps(), (QStringList{QStringLiteral("2026-01-06T02:30:00.250Z"), QString(), QStringLiteral("21:30:00")}));

        const qint64 id = m_fx->scalar("SELECT id FROM quotations").toLongLong();
        const Quotation stored = *TestSupport::await(Container::find<QuotationRepository>()->getQuotationWithRelationsById(id));
        // The next morning at 08:00 local time is 13:00 in UTC. Only updated_at may take this
        // time; the creation stamp and the time of issue stay those of the first save.
        DateTime::setClock([] { return *DateTime::local(2026, 1, 6, 8, 0, 0); });
        auto edit = makeForm({{"mode", "edit"}, {"quotation", QVariant::fromValue(stored)}});
        edit->header()->setContact(QStringLiteral("Sra. Torres"));
        run(edit->saveQuotationTask());
        DateTime::resetClock();
        QCOMPARE(stamps(), (QStringList{QStringLiteral("2026-01-06T02:30:00.250Z"),
                                        QStringLiteral("2026-01-06T13:00:00.000Z"), QStringLiteral("21:30:00")}));
    }

    void storedLineWhoseItemChanged()
    {
        // A line whose local item is now another product and whose
        // back-office item is gone: the stored name and price stay.
        Quotation q;
        // This quotation is built in memory and handed straight to loadQuotationToCart(), so
        // neither 99 nor the line's id 5 has to exist in the database.
        q.id = 99;
        q.customerId = Sample::ana;
        q.customer = QStringLiteral("Ana Torres");
        QuotationItem line;
        line.id = 5;
        // The local id does exist, but it belongs to the cola and not to "Producto antiguo".
        // Trusting the id alone would put the wrong product in the cart.
        line.itemId = Sample::cola;
        line.remoteItemId = 987654;
        line.quantity = 2;
        line.unitPrice = 7.5;
        line.item = QStringLiteral("Producto antiguo");
        q.items = {line};
        auto form = makeForm();
        run(form->loadQuotationToCart(q));
        QCOMPARE(form->lines()->lineCount(), 1);
        const CartItem &cartLine = form->lines()->cart().items.first();
        QCOMPARE(cartLine.item.name, QStringLiteral("Producto antiguo"));
        // With no matching item to take a unit from, the line gets the general unit "und".
        QCOMPARE(cartLine.unitType, QStringLiteral("und"));
        QCOMPARE(cartLine.customPrice.value_or(0), 7.5);
        QCOMPARE(cartLine.quantity, 2.0);
        // The marker in the line's id shows that it was built from the stored texts and not from a
        // catalogue item.
        QVERIFY(cartLine.id.contains(QStringLiteral("_fallback_")));
    }
};

QTEST_MAIN(TestQuotationForm)
#include "test_quotation_form.moc"
