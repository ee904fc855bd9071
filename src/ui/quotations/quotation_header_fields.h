#pragma once

#include "models/quotation.h"

#include "core/property_update.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class CatalogsRepository;

// The quotation form's header fields: the issue and validity dates, the
// delivery days, the currency and the payment term with their options, the
// shipping address, the account, the contact and phone, the observation and
// the referential information. Owned by the QuotationFormController and
// reached from QML as its `header`.
class QuotationHeaderFields : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de QuotationFormController")

    Q_PROPERTY(QDateTime issueDate READ issueDate WRITE setIssueDate NOTIFY headerChanged)
    Q_PROPERTY(QDateTime validityDate READ validityDate WRITE setValidityDate NOTIFY headerChanged)
    Q_PROPERTY(QString deliveryDays READ deliveryDays WRITE setDeliveryDays NOTIFY headerChanged)
    Q_PROPERTY(QString selectedCurrency READ selectedCurrency WRITE setSelectedCurrency NOTIFY headerChanged)
    Q_PROPERTY(QString shippingAddress READ shippingAddress WRITE setShippingAddress NOTIFY headerChanged)
    Q_PROPERTY(QString selectedPaymentTerm READ selectedPaymentTerm WRITE setSelectedPaymentTerm NOTIFY headerChanged)
    Q_PROPERTY(QString accountNumber READ accountNumber WRITE setAccountNumber NOTIFY headerChanged)
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY headerChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY headerChanged)
    Q_PROPERTY(QString observation READ observation WRITE setObservation NOTIFY headerChanged)
    Q_PROPERTY(QString referentialInfo READ referentialInfo WRITE setReferentialInfo NOTIFY headerChanged)
    // {"id", "description"}.
    Q_PROPERTY(QVariantList currencyOptions READ currencyOptions CONSTANT)
    Q_PROPERTY(QVariantList paymentTermOptions READ paymentTermOptions NOTIFY paymentTermOptionsChanged)
    // selectedPaymentTerm is one of the options (else the list shows its hint).
    Q_PROPERTY(bool paymentTermShown READ paymentTermShown NOTIFY headerChanged)

public:
    // Both dates start today.
    explicit QuotationHeaderFields(QObject *parent);

    QDateTime issueDate() const { return m_issueDate; }
    void setIssueDate(const QDateTime &value) { setField(m_issueDate, value); }
    QDateTime validityDate() const { return m_validityDate; }
    void setValidityDate(const QDateTime &value) { setField(m_validityDate, value); }
    QString deliveryDays() const { return m_deliveryDays; }
    void setDeliveryDays(const QString &value) { setField(m_deliveryDays, value); }
    QString selectedCurrency() const { return m_selectedCurrency; }
    void setSelectedCurrency(const QString &value) { setField(m_selectedCurrency, value); }
    QString shippingAddress() const { return m_shippingAddress; }
    void setShippingAddress(const QString &value) { setField(m_shippingAddress, value); }
    QString selectedPaymentTerm() const { return m_selectedPaymentTerm; }
    void setSelectedPaymentTerm(const QString &value) { setField(m_selectedPaymentTerm, value); }
    QString accountNumber() const { return m_accountNumber; }
    void setAccountNumber(const QString &value) { setField(m_accountNumber, value); }
    QString contact() const { return m_contact; }
    void setContact(const QString &value) { setField(m_contact, value); }
    QString phone() const { return m_phone; }
    void setPhone(const QString &value) { setField(m_phone, value); }
    QString observation() const { return m_observation; }
    void setObservation(const QString &value) { setField(m_observation, value); }
    QString referentialInfo() const { return m_referentialInfo; }
    void setReferentialInfo(const QString &value) { setField(m_referentialInfo, value); }
    static QVariantList currencyOptions();
    QVariantList paymentTermOptions() const { return m_paymentTermOptions; }
    bool paymentTermShown() const;

    // The payment terms offered: the catalogue "payment_method_types".
    QCoro::Task<void> loadPaymentTerms(std::shared_ptr<CatalogsRepository> catalogs);
    // A new quotation's header: today, soles, term "01", the rest empty.
    void reset();
    // The header of a stored quotation.
    void load(const Quotation &quotation);

signals:
    void headerChanged();
    void paymentTermOptionsChanged();

private:
    // A field takes `value`; the header announces a change.
    template<typename T>
    void setField(T &member, const T &value)
    {
        updateProperty(this, member, value, &QuotationHeaderFields::headerChanged);
    }

    QDateTime m_issueDate;
    QDateTime m_validityDate;
    QString m_deliveryDays;
    QString m_selectedCurrency = QStringLiteral("PEN");
    QString m_shippingAddress;
    QString m_selectedPaymentTerm = QStringLiteral("01");
    QString m_accountNumber;
    QString m_contact;
    QString m_phone;
    QString m_observation;
    QString m_referentialInfo;
    QVariantList m_paymentTermOptions;
};
