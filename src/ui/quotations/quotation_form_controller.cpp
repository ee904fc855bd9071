/*
 * Runs the quotation form from opening to save: onInit starts the parts and loads what they need,
 * resolveCartInitialization sets up a new or stored quotation, and saveQuotationTask checks the
 * form, builds the record and passes it to the repository. The cart inside m_lines is shared
 * state. The customer lives both there and in m_customer, and the two must agree, because
 * buildQuotation takes the id from the picker but the name and remote id from the cart. The
 * controller can be destroyed while a coroutine waits, so the coroutines hold a QPointer to it and
 * test it before using members again.
 */
#include "quotation_form_controller.h"

#include "quotation_snapshots.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"

#include "core/data_changes.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "models/app_exception.h"
#include "models/serie.h"
#include "models/user.h"
#include "remote/catalogs_repository.h"
#include "remote/category_repository.h"
#include "remote/connectivity_service.h"
#include "remote/item_repository.h"
#include "remote/person_repository.h"
#include "remote/quotation_repository.h"
#include "remote/serie_repository.h"
#include "remote/sync_service.h"
#include "remote/user_repository.h"

#include <QPointer>

#include <cmath>

namespace {

// Each controller copies this when it is constructed, so a change through setDefaultTimings
// reaches only controllers made afterwards.
QuotationFormController::Timings g_defaultTimings;

QString currentError()
{
    return currentErrorText(QStringLiteral("error desconocido"));
}


// The whole text must be a number, apart from spaces around it: " 12 " gives 12, while "", "12a"
// and a value too large for 64 bits give nullopt.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// ---------------------------------------------------------------------------
// Start-up

QuotationFormController::QuotationFormController(QObject *parent)
    : QObject(parent),
      m_timings(g_defaultTimings),
      m_categoryRepository(Container::find<CategoryRepository>()),
      m_itemRepository(Container::find<ItemRepository>()),
      m_personRepository(Container::find<PersonRepository>()),
      m_quotationRepository(Container::find<QuotationRepository>()),
      m_serieRepository(Container::findOrNull<SerieRepository>()),
      m_catalogsRepository(Container::findOrNull<CatalogsRepository>()),
      m_userRepository(Container::findOrNull<UserRepository>()),
      m_logger(Logger::shared()),
      m_catalogue(new QuotationCatalogue(this)),
      m_lines(new QuotationCartLines(this)),
      m_customer(new QuotationCustomerPicker(this)),
      m_header(new QuotationHeaderFields(this))
{
    // The form opens on the walk-in customer. The local id 1 is provisional: onInit replaces it
    // once it has found the local id this device uses.
    m_lines->cart().customer = WalkInName;
    m_lines->cart().customerNumber = WalkInNumber;
    m_lines->cart().customerId = 1;
    m_lines->cart().customerRemoteId = 1;
    m_lines->cart().customerDocType = QStringLiteral("0");
}

QuotationFormController::~QuotationFormController()
{
    // The parts are child objects, so they still exist at this point; QObject deletes them after
    // this body. If onClose has already run, this call does nothing.
    onClose();
}

void QuotationFormController::setDefaultTimings(Timings timings)
{
    g_defaultTimings = timings;
}

QCoro::Task<void> QuotationFormController::onInit()
{
    QPointer<QuotationFormController> self(this);
    // The "pos" page streams: products and categories (the catalogue's),
    // customers.
    m_catalogue->start();
    m_customer->start();

    // The sync service is optional. Without it the pointer stays null and saveQuotationTask stores
    // the quotation without starting a sync.
    try {
        m_syncService = Container::findOrNull<SyncService>();
    } catch (...) {
        m_syncService.reset();
    }
    setShowVirtualKeyboard();

    // The walk-in customer is the person with back-office id 1; its local id
    // differs between devices.
    try {
        const std::optional<Person> walkIn = co_await m_personRepository->getByRemoteId(1);
        if (!self)
            co_return;
        // Checked after the wait, because the user may have picked a customer or an edit may have
        // begun meanwhile. Only the untouched default is replaced: if the walk-in customer has
        // local id 37 here, 1 becomes 37.
        if (walkIn && walkIn->id && !m_isEditMode && m_customer->selectedCustomerId() == 1
            && m_customer->selectedCustomerName() == WalkInName) {
            // Cart and picker each keep the id, so both are changed together.
            m_lines->cart().customerId = *walkIn->id;
            m_customer->setSelected(*walkIn->id, WalkInName);
        }
    } catch (...) {
    }
    // A failed lookup also arrives here, with the provisional id kept, and the form may be gone by
    // then.
    if (!self)
        co_return;

    // A failure here is logged and goes no further, so the permissions below are loaded even
    // without payment terms.
    try {
        if (m_catalogsRepository)
            co_await m_header->loadPaymentTerms(m_catalogsRepository);
    } catch (...) {
        if (self)
            m_logger->error(QStringLiteral("Error loading form catalogs: ") + currentError());
    }
    if (!self)
        co_return;
    co_await loadUserPermissions();
}

void QuotationFormController::setShowVirtualKeyboard()
{
    m_showVirtualKeyboard = Preferences::instance()->getBoolOr(QStringLiteral("showVirtualKeyboard"), true);
    emit preferencesChanged();
}

QCoro::Task<void> QuotationFormController::loadUserPermissions()
{
    QPointer<QuotationFormController> self(this);
    try {
        // A missing or unreadable user id stands for nobody: no permissions.
        const auto userId =
            wholeNumber(Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString()));
        // Thrown to reach the catch below, which is where the permissions are withdrawn.
        if (!userId)
            throw AppException(QStringLiteral("remoteUserId no es un número"));
        if (!m_userRepository)
            co_return;
        const std::optional<User> user = co_await m_userRepository->getUserWithRelationsById(*userId);
        // When no user is found the permissions stay as they were, which on a new form means none.
        if (!self || !user)
            co_return;
        QStringList ids;
        for (const UserPermission &permission : user->permissions)
            ids << permission.permissionId;
        m_userPermissions = ids;
        // The type is compared without regard to case. Being admin is enough for canModifyPrices,
        // but showPurchasePrice still looks for its own permission id.
        m_isAdmin = user->type.toLower() == QStringLiteral("admin");
        emit permissionsChanged();
    } catch (...) {
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error cargando permisos de usuario"), currentError());
        // Rights from an earlier load must not outlast a failed one, so both are dropped and the
        // views are told.
        m_userPermissions.clear();
        m_isAdmin = false;
        emit permissionsChanged();
    }
}

void QuotationFormController::setLoading(bool value)
{
    updateProperty(this, m_isLoading, value, &QuotationFormController::loadingChanged);
}

void QuotationFormController::resetHeaderForCreate()
{
    m_isEditMode = false;
    m_currentQuotation.reset();
    // Clearing the id matters as much as clearing the flag: saveQuotationTask switches to edit
    // mode when it finds an id above 0. The cart is not touched here.
    m_quotationId.reset();
    m_quotationNumber.reset();
    m_quotationPrefix.reset();
    m_sellerId.reset();
    m_header->reset();
    emit modeChanged();
}

QCoro::Task<void> QuotationFormController::resolveCartInitialization(QVariantMap arguments)
{
    QPointer<QuotationFormController> self(this);
    setLoading(true);
    try {
        const QString mode = arguments.value(QStringLiteral("mode")).toString();
        // Any other mode, a missing one included, opens the form for a new quotation.
        if (mode != QStringLiteral("edit") && mode != QStringLiteral("quotation_edit")) {
            resetHeaderForCreate();
        } else {
            m_isEditMode = true;
            emit modeChanged();
            const QVariant argument = arguments.value(QStringLiteral("quotation"));
            if (argument.isValid() && !argument.isNull()) {
                // The type is checked first because value<Quotation>() would quietly return a
                // default-built quotation for a variant of another type.
                if (argument.metaType() != QMetaType::fromType<Quotation>())
                    throw AppException(QStringLiteral("Argumento de cotización no válido"));
                Quotation quotation = argument.value<Quotation>();
                // The stored record is preferred to the one passed by the route, which may lack
                // relations or be out of date. If the reload finds nothing or fails, the passed
                // one is used.
                if (quotation.id) {
                    try {
                        if (auto stored = co_await m_quotationRepository->getQuotationWithRelationsById(*quotation.id))
                            quotation = *stored;
                    } catch (...) {
                        if (self)
                            m_logger->error(QStringLiteral("Error reloading quotation for edit: ") + currentError());
                    }
                    if (!self)
                        co_return;
                }
                co_await loadQuotationToCart(quotation);
                if (!self)
                    co_return;
            }
            // m_currentQuotation was set by loadQuotationToCart, so this has to come after it.
            if (m_currentQuotation) {
                const Quotation &q = *m_currentQuotation;
                m_sellerId = q.sellerId;
                m_header->load(q);
                const QString name = q.customerName.value_or(q.customer);
                m_customer->setSelected(q.customerId, name, name);
            }
        }
    } catch (...) {
        // The loading flag is lowered before the exception goes on to the caller, or the form
        // would stay busy.
        if (self)
            setLoading(false);
        throw;
    }
    setLoading(false);
}

QCoro::Task<void> QuotationFormController::loadQuotationToCart(Quotation quotation)
{
    QPointer<QuotationFormController> self(this);
    setLoading(true);
    try {
        // The whole quotation is kept because buildQuotation starts from it when editing and
        // applies only the form's changes.
        m_currentQuotation = quotation;
        m_quotationId = quotation.id;
        m_quotationNumber = quotation.number;
        m_quotationPrefix = quotation.prefix;
        m_lines->cart().customer = quotation.customerName.value_or(quotation.customer);
        m_lines->cart().customerId = quotation.customerId;
        // A customer without a back-office id (made here, not yet sent) has
        // none on the cart either, never the walk-in customer's 1.
        m_lines->cart().customerRemoteId =
            quotation.customerRemoteId && *quotation.customerRemoteId > 0 ? *quotation.customerRemoteId : 0;
        emit modeChanged();
        m_customer->setSelected(quotation.customerId, m_lines->cart().customer);
        m_lines->cart().items.clear();
        qint64 index = 0;
        // The lines are awaited one at a time, so the cart keeps their stored order, with index
        // counting from 0.
        for (const QuotationItem &line : quotation.items) {
            CartItem cartItem = co_await m_lines->lineFromStored(line, index++);
            // The wait above may have outlived the form; m_lines, its child, would be gone as
            // well.
            if (!self)
                co_return;
            m_lines->cart().items.append(cartItem);
        }
        m_lines->refreshLines();
    } catch (...) {
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error loading quotation to cart: ") + currentError());
        showSnackbarNow(QStringLiteral("Error al cargar la cotización"), SnackbarType::error);
        // Refreshed after a failure too, since the cart may already have been emptied or partly
        // filled.
        m_lines->refreshLines();
    }
    // When resolveCartInitialization is the caller, the flag drops here first; the rest of that
    // method runs without another wait.
    setLoading(false);
}

void QuotationFormController::onClose()
{
    // Both the route and the destructor may call this, so only the first call stops the parts.
    if (m_closed)
        return;
    m_closed = true;
    m_catalogue->stop();
    m_customer->stop();
}

// ---------------------------------------------------------------------------
// Save

Quotation QuotationFormController::buildQuotation(qint64 userId, qint64 establishmentId) const
{
    // The time of issue is the local clock's; the record's stamps are UTC.
    const DateTime now = DateTime::now();
    const DateTime stamp = DateTime::stampNow();
    const QuotationHeaderFields &header = *m_header;
    const QDateTime nowLocal = now.toQDateTime();
    const QString timeOfIssue = nowLocal.time().toString(QStringLiteral("HH:mm:ss"));
    QuotationSnapshots::Totals totals;
    // storedLines fills totals while it makes the lines, so the amounts in the header come from
    // the same cart items as the lines. A quotation not yet stored passes 0 as its id.
    const QList<QuotationItem> lines =
        QuotationSnapshots::storedLines(m_lines->cart().items, m_quotationId.value_or(0), totals);
    const double taxed = totals.taxed, exonerated = totals.exonerated, igv = totals.igv, sum = totals.sum;

    // What the form sets on a new quotation and on the changed copy of a
    // stored one alike: the customer, the totals, the lines and the header.
    const QString customer = m_lines->cart().customer;
    // The parameter is generic because Quotation and Quotation::Changes are separate types that
    // share these field names. A new form field added here needs to exist in both.
    auto fill = [&](auto &target) {
        target.customerId = m_customer->selectedCustomerId();
        // None until the customer reaches the back office; its push then
        // sends the id the customer got.
        const qint64 customerRemoteId = m_lines->cart().customerRemoteId;
        target.customerRemoteId = customerRemoteId > 0 ? std::optional<qint64>(customerRemoteId) : std::nullopt;
        target.customer = customer;
        target.customerName = customer;
        target.totalTaxed = taxed;
        target.totalExonerated = exonerated;
        target.totalIgv = igv;
        target.totalTaxes = igv;
        // With taxed 100, exonerated 50 and igv 18, totalValue is 150 and totalTaxes 18. The total
        // isn't added up from these; it is the sum that storedLines returned.
        target.totalValue = taxed + exonerated;
        target.total = sum;
        target.items = lines;
        target.dateOfIssue = DateTime::fromQDateTime(header.issueDate());
        target.dateOfDue = DateTime::fromQDateTime(header.validityDate());
        if (!header.deliveryDays().isEmpty())
            target.deliveryDate = header.deliveryDays();
        target.currencyTypeId = header.selectedCurrency();
        target.paymentMethodTypeId = header.selectedPaymentTerm();
        target.shippingAddress = header.shippingAddress();
        target.accountNumber = header.accountNumber();
        target.contact = header.contact();
        target.phone = header.phone();
        target.description = header.observation();
        target.referentialInformation = header.referentialInfo();
    };

    // An edit lists only its changes. User, establishment, state, time of issue and creation stamp
    // are left out of them, as they are set once, on a new quotation below.
    if (m_isEditMode && m_currentQuotation) {
        Quotation::Changes changes;
        changes.id = m_quotationId;
        changes.number = m_quotationNumber;
        changes.prefix = m_quotationPrefix;
        fill(changes);
        changes.updatedAt = stamp;
        changes.sellerId = m_sellerId;
        return m_currentQuotation->copyWith(changes);
    }

    Quotation quotation;
    fill(quotation);
    quotation.userId = userId;
    // resetHeaderForCreate clears m_sellerId, so a quotation started there gets the saving user as
    // its seller.
    quotation.sellerId = m_sellerId.value_or(userId);
    quotation.establishmentId = establishmentId;
    // The same id that the list's state filter shows as "Registrado".
    quotation.stateTypeId = QStringLiteral("01");
    quotation.timeOfIssue = timeOfIssue;
    quotation.exchangeRateSale = 1;
    quotation.createdAt = stamp;
    quotation.syncStatus = QStringLiteral("PENDING_CREATE");
    return quotation;
}

void QuotationFormController::saveQuotation()
{
    // QML can't await the task, so it is started detached, with a message for errors that escape
    // it.
    detached(saveQuotationTask(), QStringLiteral("Error saving quotation"));
}

QCoro::Task<void> QuotationFormController::saveQuotationTask()
{
    QPointer<QuotationFormController> self(this);
    // The checks that need no lookup come first, so an empty cart is refused at once.
    if (m_lines->cart().items.isEmpty()) {
        showSnackbarNow(QStringLiteral("Agregue al menos un producto"), SnackbarType::warning);
        co_return;
    }
    const QString walkInMessage =
        QStringLiteral("Debe seleccionar un cliente diferente a \"CLIENTES - VARIOS\" para generar la cotización");
    // No customer chosen (after the clear button) is refused as the walk-in
    // customer is.
    if (m_customer->selectedCustomerId() < 1) {
        showSnackbarNow(walkInMessage, SnackbarType::warning);
        co_return;
    }
    // The walk-in customer is the person with back-office id 1, whatever its
    // local id on this device.
    std::optional<qint64> walkInLocalId = 1;
    try {
        if (const auto walkIn = co_await m_personRepository->getByRemoteId(1))
            walkInLocalId = walkIn->id;
    } catch (...) {
    }
    if (!self)
        co_return;
    // value_or covers a walk-in person that was found but has no local id.
    if (m_customer->selectedCustomerId() == walkInLocalId.value_or(1)) {
        showSnackbarNow(walkInMessage, SnackbarType::warning);
        co_return;
    }
    // A price of 0 is accepted; only a negative one stops the save.
    for (const CartItem &line : m_lines->cart().items)
        if (QuotationCartLines::linePrice(line) < 0) {
            showSnackbarNow(QStringLiteral("El precio no puede ser negativo"), SnackbarType::warning);
            co_return;
        }
    // A form that already has a stored id must update it, or the save would create a duplicate.
    // This comes before buildQuotation, which chooses its path by m_isEditMode.
    if (m_quotationId && *m_quotationId > 0 && !m_isEditMode) {
        m_isEditMode = true;
        emit modeChanged();
    }
    setLoading(true);
    try {
        const auto preferences = Preferences::instance();
        const qint64 establishmentId = preferences->getIntOr(QStringLiteral("establishmentId"), 1);
        const auto userId = wholeNumber(preferences->getStringOr(QStringLiteral("remoteUserId"), QString()));
        // The catch below turns this into a message and leaves the form open.
        if (!userId)
            throw AppException(QStringLiteral("No se pudo identificar al usuario"));
        // The record is built before the repository is called, so changes made in the form while
        // the save is waiting don't get into it.
        Quotation quotation = buildQuotation(*userId, establishmentId);
        if (m_isEditMode) {
            // In edit mode with no loaded quotation, buildQuotation returns a fresh one without an
            // id, and an update would have nothing to address.
            if (!m_currentQuotation || !quotation.id) {
                setLoading(false);
                showSnackbarNow(QStringLiteral("Error: No se pudo identificar la cotización a editar"),
                                SnackbarType::error);
                co_return;
            }
            co_await m_quotationRepository->updateQuotation(quotation);
        } else {
            if (m_serieRepository) {
                const QList<Serie> series = co_await m_serieRepository->getSeries();
                if (!self)
                    co_return;
                // The first series whose document type starts with "COT" gives the prefix, so the
                // order of getSeries decides between several. With no match the prefix stays as
                // buildQuotation left it.
                for (const Serie &serie : series)
                    if (serie.documentTypeId.startsWith(QStringLiteral("COT"))) {
                        quotation.prefix = serie.number;
                        break;
                    }
            }
            co_await m_quotationRepository->createQuotation(quotation);
        }
        if (!self)
            co_return;
        // Comes after the repository call, so the sync starts with the quotation already handed
        // over. Offline this step is skipped and the form closes straight away.
        if (m_syncService && connectivityOnline()) {
            co_await m_syncService->startFullBackgroundSync(
                SyncService::Options::forModel(SyncService::Model::Quotation));
            if (!self)
                co_return;
        }
        setLoading(false);
        closeWithResult();
    } catch (...) {
        const QString error = currentError();
        if (!self)
            co_return;
        // The form stays open with its cart as it was, so the user can correct the problem and
        // save again.
        setLoading(false);
        m_logger->error(QStringLiteral("Error saving quotation: ") + error);
        showSnackbarNow(QStringLiteral("Error: ") + error, SnackbarType::error);
    }
}

void QuotationFormController::closeWithResult()
{
    emit saved();
    // Detached, so leaving the form doesn't wait for whoever reloads quotations.
    detached(DataChanges::instance().changed(DataChanges::Kind::quotations),
             QStringLiteral("Error al recargar cotizaciones"));
    Router &router = Router::current();
    // The user may have left while the save was running. Without this test, back() would close
    // whatever screen is showing now.
    if (router.currentRoute() == Route)
        router.back();
}

void QuotationFormController::goBack()
{
    Router &router = Router::current();
    // The same test as after a save: a second press, once the route has changed, does nothing.
    if (router.currentRoute() == Route)
        router.back();
}
