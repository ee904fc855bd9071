#include "payment_controller.h"

PaymentController::PaymentController(QVariantMap arguments, QObject *parent)
    : QObject(parent), m_arguments(std::move(arguments))
{
}

PaymentController::~PaymentController() = default;

QCoro::Task<void> PaymentController::onInit() { co_return; }
void PaymentController::onClose() {}
QString PaymentController::totalText() const { return {}; }
QString PaymentController::changeText() const { return {}; }
QString PaymentController::remainingText() const { return {}; }
QVariantList PaymentController::paymentMethodsModel() const { return {}; }
QVariantList PaymentController::paymentMethodTypesModel() const { return {}; }
QString PaymentController::selectedQuickPayCode() const { return {}; }
QVariantList PaymentController::documentTypesModel() const { return {}; }
int PaymentController::selectedDocumentTypeIndex() const { return -1; }
QString PaymentController::selectedDocumentTypeId() const { return {}; }
QString PaymentController::selectedDateText() const { return {}; }
QDateTime PaymentController::firstAllowedDate() const { return {}; }
QDateTime PaymentController::lastAllowedDate() const { return {}; }
QString PaymentController::allowedRangeText() const { return {}; }
QString PaymentController::customerName() const { return {}; }
QString PaymentController::printerLineText() const { return {}; }
QString PaymentController::printerLineKind() const { return {}; }
QString PaymentController::soldDocumentLabel() const { return {}; }
void PaymentController::showAddPaymentDialog() {}
bool PaymentController::confirmAddPayment(int, const QString &) { return false; }
void PaymentController::cancelAddPayment() {}
bool PaymentController::addPaymentMethod(const QString &, double) { return false; }
bool PaymentController::addPaymentMethod(const CatalogSelectionItem &, double) { return false; }
void PaymentController::updatePaymentMethodAmount(const QString &, double) {}
void PaymentController::removePaymentMethod(const QString &) {}
bool PaymentController::submitLineAmount(const QString &, const QString &) { return false; }
void PaymentController::editLineWithKeypad(const QString &) {}
void PaymentController::payWithCash() {}
void PaymentController::payWithYape() {}
void PaymentController::payWithPlin() {}
void PaymentController::handleQuickPay(const QString &) {}
void PaymentController::handleQuickPay(const CatalogSelectionItem &) {}
bool PaymentController::isQuickPayMethodSelected(const QString &) const { return false; }
QString PaymentController::getPaymentIcon(const QString &) const { return {}; }
QString PaymentController::getPaymentAbbreviation(const QString &) const { return {}; }
QString PaymentController::getDocumentShortName(const QString &) const { return {}; }
void PaymentController::selectDocumentType(int) {}
void PaymentController::setDate(const QDateTime &) {}
void PaymentController::setDate(const DateTime &) {}
void PaymentController::pay() {}
void PaymentController::cancel() {}
void PaymentController::toggleDirectPrint(bool) {}
void PaymentController::shareSoldDocument() {}
void PaymentController::printSoldDocument() {}
void PaymentController::newSale() {}
QCoro::Task<void> PaymentController::payAsync() { co_return; }
QCoro::Task<void> PaymentController::shareDocument(Document) { co_return; }
QCoro::Task<PaymentController::ShareResult> PaymentController::shareFile(QString, Document, QString)
{
    co_return ShareResult::error;
}
QList<QVariantMap> PaymentController::getDocumentPayments() const { return {}; }
