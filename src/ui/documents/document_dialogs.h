#pragma once

#include "models/document.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class DocumentRepository;

// The two dialogs of the documents list, one document's payments and its
// lines, as request state: the awaiting coroutine opens them, the view
// draws them and answers with closePaymentSummary/closeDocumentItems.
// Owned by the DocumentsController and reached from QML as its `dialogs`.
class DocumentDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de DocumentsController")

    // The payments dialog: {open, label, rows: [{label, date, method,
    // reference, amount}], total, paid, pending, pendingDue} (texts).
    Q_PROPERTY(QVariantMap paymentSummary READ paymentSummary NOTIFY paymentSummaryChanged)
    // The lines dialog: {open, label, countText, rows: [{position, name,
    // quantity, unitPrice, total}], total} (texts).
    Q_PROPERTY(QVariantMap documentItems READ documentItemsDialog NOTIFY documentItemsChanged)

public:
    DocumentDialogs(std::shared_ptr<DocumentRepository> repository, QObject *parent);

    QVariantMap paymentSummary() const { return m_paymentSummary; }
    QVariantMap documentItemsDialog() const { return m_documentItems; }

    // Opens the payments dialog; returns when it closes.
    QCoro::Task<void> showPaymentSummary(Document document);
    // Opens the lines dialog; returns when it closes.
    QCoro::Task<void> showDocumentItems(Document document);
    Q_INVOKABLE void closePaymentSummary();
    Q_INVOKABLE void closeDocumentItems();

signals:
    void paymentSummaryChanged();
    void documentItemsChanged();

private:
    using Changed = void (DocumentDialogs::*)();
    // Announces the dialog just filled in and returns when it is closed.
    QCoro::Task<void> showUntilClosed(Changed changed);
    // Closes the dialog held in `dialog` when it is open.
    void closeDialog(QVariantMap &dialog, Changed changed);

    std::shared_ptr<DocumentRepository> m_documentRepository;
    QVariantMap m_paymentSummary;
    QVariantMap m_documentItems;
};
