#pragma once

#include "models/cart.h"
#include "models/category.h"
#include "models/item.h"
#include "models/item_unit_type.h"
#include "models/person.h"
#include "models/quotation.h"

#include "quotation_catalogue.h"
#include "quotation_customer_picker.h"
#include "quotation_cart_lines.h"
#include "quotation_header_fields.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class CatalogsRepository;
class CategoryRepository;
class ItemRepository;
class Logger;
class PersonRepository;
class QuotationRepository;
class SerieRepository;
class SyncService;
class UserRepository;

// The quotation form ("/quotation-form"): one quotation created or edited.
// Its own cart (lines, customer), the catalogue of the "pos" contexts
// (categories, search, barcode, pages), units and prices of the lines, the
// header fields (its `header`), and the save (taxes per line, a new quotation or a changed
// copy of the stored one, the background sync when online).
//
// A new controller for every opening of the route. How the views use it:
//  - bind to the properties, call the Q_INVOKABLEs; a line is named by its
//    id in every call;
//  - the add dialog, the price editor and the unit chooser are request state
//    (their `...Open` flags, the answers confirmAdd/cancelAdd,
//    applyPriceEdit/cancelPriceEdit, chooseUnit/cancelUnitChoice);
//  - messages go through UiMessages.
class QuotationFormController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /quotation-form")

    // --- Mode and banner ---------------------------------------------------
    Q_PROPERTY(bool isEditMode READ isEditMode NOTIFY modeChanged)
    Q_PROPERTY(QVariant quotationId READ quotationIdValue NOTIFY modeChanged)
    Q_PROPERTY(QString quotationNumber READ quotationNumberText NOTIFY modeChanged)
    Q_PROPERTY(QString quotationPrefix READ quotationPrefixText NOTIFY modeChanged)
    Q_PROPERTY(bool hasQuotationNumber READ hasQuotationNumber NOTIFY modeChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)

    // --- Header fields: dates, currency, payment term, contact... ------------------
    Q_PROPERTY(QuotationHeaderFields *header READ header CONSTANT)
    Q_PROPERTY(bool showVirtualKeyboard READ showVirtualKeyboard NOTIFY preferencesChanged)

    // --- Permissions -------------------------------------------------------------
    Q_PROPERTY(QStringList userPermissions READ userPermissions NOTIFY permissionsChanged)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY permissionsChanged)
    Q_PROPERTY(bool canModifyPrices READ canModifyPrices NOTIFY permissionsChanged)
    Q_PROPERTY(bool showPurchasePrice READ showPurchasePrice NOTIFY permissionsChanged)

    // --- The form's parts -----------------------------------------------------------
    // The catalogue (products, categories, search, pages, the add dialog),
    // the cart's lines (totals, price editor, unit chooser) and the
    // customer field.
    Q_PROPERTY(QuotationCatalogue *catalogue READ catalogue CONSTANT)
    Q_PROPERTY(QuotationCartLines *lines READ lines CONSTANT)
    Q_PROPERTY(QuotationCustomerPicker *customer READ customer CONSTANT)

public:
    struct Timings {
        std::chrono::milliseconds searchDebounce{500};
    };

    static constexpr int CustomersPageSize = QuotationCustomerPicker::CustomersPageSize;
    static constexpr double IgvRate = QuotationCartLines::IgvRate;
    static inline const QString Route = QStringLiteral("/quotation-form");
    static inline const QString WalkInName = QStringLiteral("CLIENTES - VARIOS");
    static inline const QString WalkInNumber = QStringLiteral("99999999");
    static inline const QString ModifyPricesPermission = QStringLiteral("sales.modify_prices");
    static inline const QString PurchasePricePermission = QStringLiteral("sales.purchase_unit_price");

    explicit QuotationFormController(QObject *parent = nullptr);
    ~QuotationFormController() override;

    static void setDefaultTimings(Timings timings);
    void setTimings(Timings timings) { m_timings = timings; }

    // Start-up: subscriptions, first loads, payment terms, permissions and
    // the keypad setting; completes when the awaited ones have.
    QCoro::Task<void> onInit();
    // The route arguments: {"mode": "create"|"edit"|"quotation_edit",
    // "quotation": a Quotation}.
    QCoro::Task<void> resolveCartInitialization(QVariantMap arguments);
    QCoro::Task<void> loadQuotationToCart(Quotation quotation);
    void onClose();

    // --- Save and leave ------------------------------------------------------------
    Q_INVOKABLE void saveQuotation();
    QCoro::Task<void> saveQuotationTask();
    // The back button: leaves without a result.
    Q_INVOKABLE void goBack();
    QCoro::Task<void> loadUserPermissions();
    // The quotation the save would store now (no checks, no series).
    Quotation buildQuotation(qint64 userId, qint64 establishmentId) const;

    // --- The parts, and what they use of the form ------------------------------------
    QuotationCatalogue *catalogue() const { return m_catalogue; }
    QuotationCartLines *lines() const { return m_lines; }
    QuotationCustomerPicker *customer() const { return m_customer; }
    QuotationHeaderFields *header() const { return m_header; }
    const std::shared_ptr<PersonRepository> &personRepository() const { return m_personRepository; }
    const Timings &timings() const { return m_timings; }
    const std::shared_ptr<ItemRepository> &itemRepository() const { return m_itemRepository; }
    const std::shared_ptr<CategoryRepository> &categoryRepository() const { return m_categoryRepository; }
    const std::shared_ptr<CatalogsRepository> &catalogsRepository() const { return m_catalogsRepository; }
    void setLoading(bool value);

    // --- Getters -----------------------------------------------------------------
    bool isEditMode() const { return m_isEditMode; }
    std::optional<qint64> quotationId() const { return m_quotationId; }
    QVariant quotationIdValue() const { return m_quotationId ? QVariant(*m_quotationId) : QVariant(); }
    QString quotationNumberText() const { return m_quotationNumber.value_or(QString()); }
    QString quotationPrefixText() const { return m_quotationPrefix.value_or(QString()); }
    bool hasQuotationNumber() const { return m_quotationNumber.has_value(); }
    const std::optional<Quotation> &currentQuotation() const { return m_currentQuotation; }
    bool isLoading() const { return m_isLoading; }
    bool showVirtualKeyboard() const { return m_showVirtualKeyboard; }
    QStringList userPermissions() const { return m_userPermissions; }
    bool isAdmin() const { return m_isAdmin; }
    bool canModifyPrices() const { return m_isAdmin || m_userPermissions.contains(ModifyPricesPermission); }
    bool showPurchasePrice() const { return m_userPermissions.contains(PurchasePricePermission); }
signals:
    void modeChanged();
    void loadingChanged();
    void preferencesChanged();
    void permissionsChanged();
    // The form saved (the list reloads); emitted before the route closes.
    void saved();

private:
    void resetHeaderForCreate();
    void setShowVirtualKeyboard();
    void closeWithResult();

    Timings m_timings;
    std::shared_ptr<CategoryRepository> m_categoryRepository;
    std::shared_ptr<ItemRepository> m_itemRepository;
    std::shared_ptr<PersonRepository> m_personRepository;
    std::shared_ptr<QuotationRepository> m_quotationRepository;
    std::shared_ptr<SerieRepository> m_serieRepository;
    std::shared_ptr<CatalogsRepository> m_catalogsRepository;
    std::shared_ptr<UserRepository> m_userRepository;
    std::shared_ptr<SyncService> m_syncService;
    std::shared_ptr<Logger> m_logger;

    QuotationCatalogue *m_catalogue;
    QuotationCartLines *m_lines;
    QuotationCustomerPicker *m_customer;
    QuotationHeaderFields *m_header;
    std::optional<qint64> m_quotationId;
    std::optional<QString> m_quotationNumber;
    std::optional<QString> m_quotationPrefix;
    std::optional<Quotation> m_currentQuotation;
    bool m_isEditMode = false;
    bool m_showVirtualKeyboard = true;
    std::optional<qint64> m_sellerId;
    QStringList m_userPermissions;
    bool m_isAdmin = false;
    bool m_isLoading = false;
    bool m_closed = false;

};
