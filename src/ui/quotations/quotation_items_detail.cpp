/*
 * Fills the line-items dialog in two steps: the chip, the total and an empty list are announced at
 * once with loading on, then the lines follow. One changed signal covers all the properties, so a
 * step sets its members first and emits last.
 */
#include "quotation_items_detail.h"

#include "quotation_rows.h"

#include "ui/widgets/screen_support.h"

#include "core/logger.h"
#include "remote/quotation_repository.h"

#include <QPointer>

QuotationItemsDetail::QuotationItemsDetail(std::shared_ptr<QuotationRepository> repository, QObject *parent)
    : QObject(parent), m_repository(std::move(repository))
{
}

QCoro::Task<void> QuotationItemsDetail::showQuotationItems(Quotation quotation)
{
    QPointer<QuotationItemsDetail> self(this);
    m_open = true;
    m_loading = true;
    m_chip = quotation.prefix.value_or(QString()) + QLatin1Char('-') + quotation.number.value_or(QString());
    m_lines.clear();
    m_totalText = QuotationRows::money(quotation.total);
    emit changed();
    try {
        // Only a quotation with an id and no lines is read again. If the repository finds nothing,
        // the listed copy stays and the list is empty.
        if (quotation.items.isEmpty() && quotation.id) {
            if (auto stored = co_await m_repository->getQuotationWithRelationsById(*quotation.id))
                quotation = *stored;
            if (!self)
                co_return;
        }
        m_lines = QuotationRows::itemLines(quotation);
    } catch (...) {
        const QString error = currentErrorText(QStringLiteral("error desconocido"));
        if (!self)
            co_return;
        Logger::shared()->error(QStringLiteral("Error showing quotation items: ") + error);
        m_open = false;
        showSnackbarNow(QStringLiteral("Error al mostrar items"), SnackbarType::error);
    }
    // Success and failure both arrive here, so loading ends either way.
    m_loading = false;
    emit changed();
}

void QuotationItemsDetail::close()
{
    updateProperty(this, m_open, false, &QuotationItemsDetail::changed);
}
