#pragma once

#include "models/quotation.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QuotationRepository;

// The line-items dialog of the quotations list ("Detalle de Cotización"):
// request state the dialog draws while `open`, the lines read back from the
// repository when the listed row came without them. Owned by the
// QuotationsController and reached from QML as its `itemsDetail`.
class QuotationItemsDetail : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de QuotationsController")

    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    // prefix + "-" + number.
    Q_PROPERTY(QString chip READ chip NOTIFY changed)
    // {"position", "name", "quantityText" ("2.00 unid."), "unitPriceText"
    // ("x  S/ 10.00"), "totalText" ("S/ 20.00")}.
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)

public:
    QuotationItemsDetail(std::shared_ptr<QuotationRepository> repository, QObject *parent);

    // Opens the dialog on `quotation`; its lines are read back when the
    // row has none. A failed read closes it with a message.
    QCoro::Task<void> showQuotationItems(Quotation quotation);
    Q_INVOKABLE void close();

    bool isOpen() const { return m_open; }
    bool isLoading() const { return m_loading; }
    QString chip() const { return m_chip; }
    QVariantList lines() const { return m_lines; }
    QString totalText() const { return m_totalText; }

signals:
    void changed();

private:
    std::shared_ptr<QuotationRepository> m_repository;
    bool m_open = false;
    bool m_loading = false;
    QString m_chip;
    QVariantList m_lines;
    QString m_totalText;
};
