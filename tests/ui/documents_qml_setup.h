#pragma once

// The documents screen's Qt Quick tests: the sample shop (PosFixture) with
// sales documents, the real DocumentsController started as the route starts
// it, and a viewer that records the PDFs it is asked to open. QML reaches it
// as the singleton DocumentsSupport (import Pos.Test.Documents), made afresh
// for every engine.

#include "ui/documents/documents_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/ui_messages.h"
#include "documents_test_data.h"
#include "pos_fixture.h"
#include "shell/file_opener.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <cmath>
#include <memory>

class DocumentsTestSupport : public QObject
{
    Q_OBJECT

public:
    explicit DocumentsTestSupport(QObject *parent) : QObject(parent) {}
    ~DocumentsTestSupport() override { close(); }

    // A fresh sample shop with `count` documents (alternating boletas and
    // notes, the newest first) and a started controller in `mode`; gives
    // the controller (owned here).
    Q_INVOKABLE QObject *open(int count, const QString &mode)
    {
        freshShop();
        for (int n = 1; n <= count; ++n) {
            DocumentsTestData::Row row;
            row.type = n % 2 ? QStringLiteral("03") : QStringLiteral("80");
            row.series = n % 2 ? QStringLiteral("B001") : QStringLiteral("NV01");
            row.number = n;
            row.state = n % 2 ? QStringLiteral("05") : QStringLiteral("01");
            row.issued = QStringLiteral("2026-01-02T10:%1:00.000").arg(n, 2, 10, QLatin1Char('0'));
            DocumentsTestData::addDocument(row);
        }
        m_opener = std::make_shared<FileOpenerDouble>();
        Container::put<FileOpener>(m_opener);
        m_controller = std::make_unique<DocumentsController>();
        QQmlEngine::setObjectOwnership(m_controller.get(), QQmlEngine::CppOwnership);
        m_controller->onInit({{QStringLiteral("mode"), mode}});
        return m_controller.get();
    }

    // The screen gallery's sample shop: 36 documents of every kind, state
    // and sync status, newest first; the newest (F001-125) has three lines
    // and two payments that leave S/ 2.00 due, the next (B001-124) has no
    // payment. Options: "mode" ("all" by default); "started" (false: the
    // controller has not begun its first load, the screen shows it loading);
    // "broken" (the documents table is gone: the first load fails); "empty"
    // (no documents). Gives the controller (owned here) once its first load
    // ended.
    Q_INVOKABLE QObject *openSample(const QVariantMap &options)
    {
        freshShop();
        DocumentsTestData::exec(QStringLiteral("INSERT INTO state_types (id, description) VALUES ('13', 'Por anular')"));
        if (!options.value(QStringLiteral("empty")).toBool())
            addSampleDocuments();
        if (options.value(QStringLiteral("broken")).toBool()) {
            m_fixture->exec(QStringLiteral("DROP TABLE document_payments"));
            m_fixture->exec(QStringLiteral("DROP TABLE document_items"));
            m_fixture->exec(QStringLiteral("DROP TABLE documents"));
        }
        m_opener = std::make_shared<FileOpenerDouble>();
        Container::put<FileOpener>(m_opener);
        m_controller = std::make_unique<DocumentsController>();
        QQmlEngine::setObjectOwnership(m_controller.get(), QQmlEngine::CppOwnership);
        if (options.value(QStringLiteral("started"), true).toBool()) {
            m_controller->onInit({{QStringLiteral("mode"), options.value(QStringLiteral("mode"), QStringLiteral("all"))}});
            waitFor([this] { return !m_controller->isLoading(); });
        }
        return m_controller.get();
    }

    // The second page appended as on a phone, then a third asked for that
    // does not arrive: the list shows it loading more.
    Q_INVOKABLE void holdLoadingMore()
    {
        if (!m_controller)
            return;
        m_controller->requestLoadMore();
        waitFor([this] { return m_controller->lastLoadedPage() == 2 && !m_controller->isLoadingMore(); });
        m_controller->setTimings({std::chrono::milliseconds(0), std::chrono::hours(1), std::chrono::milliseconds(0)});
        m_controller->requestLoadMore();
    }

    // The busy overlay of an action on `document`.
    Q_INVOKABLE void showProcessing(const QString &message, const QString &document)
    {
        if (m_controller)
            m_controller->files()->setProcessing(true, message, document);
    }

    Q_INVOKABLE QStringList openedFiles() const { return m_opener ? m_opener->opened : QStringList(); }

    // A document renumbered in the database by another hand (a till), and
    // the change announced as its writer announces it.
    Q_INVOKABLE void renumberElsewhere(int from, int to)
    {
        if (!m_fixture)
            return;
        m_fixture->exec(QStringLiteral("UPDATE documents SET number = ? WHERE number = ?"), {to, from});
        detached(DataChanges::instance().changed(DataChanges::Kind::documents), QStringLiteral("announce"));
    }

    // A sale made elsewhere (a till): a boleta newer than every listed
    // document, announced as its writer announces it.
    Q_INVOKABLE void addNewestElsewhere(int number)
    {
        if (!m_fixture)
            return;
        DocumentsTestData::Row row;
        row.number = number;
        row.issued = QStringLiteral("2026-01-03T08:00:00.000");
        DocumentsTestData::addDocument(row);
        detached(DataChanges::instance().changed(DataChanges::Kind::documents), QStringLiteral("announce"));
    }

    Q_INVOKABLE void close()
    {
        m_controller.reset();
        m_opener.reset();
        if (m_fixture) {
            m_fixture.reset();
            UiMessages::setCurrent(m_messages);
        }
    }

private:
    // A new sample shop with the document states, the messages kept and
    // the controller's pauses at zero.
    void freshShop()
    {
        close();
        if (!m_messages)
            m_messages = &UiMessages::current();
        DocumentsController::setDefaultTimings({std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                                std::chrono::milliseconds(0)});
        m_fixture = std::make_unique<PosFixture>();
        UiMessages::setCurrent(m_messages);
        DocumentsTestData::addStateTypes();
    }

    template <typename Done>
    static void waitFor(Done done)
    {
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    void addSampleDocuments()
    {
        const QStringList customers{QStringLiteral("Ana Torres"), QStringLiteral("COMERCIAL ANDINA DEL SUR S.A.C."),
                                    QStringLiteral("Luis Ñique Yupanqui"), QStringLiteral("CLIENTES - VARIOS"),
                                    QStringLiteral("Inversiones y Servicios Generales Señor de Muruhuay E.I.R.L.")};
        const QList<std::pair<QString, QString>> kinds{{"01", "F001"}, {"03", "B001"}, {"80", "NV01"}, {"07", "FC01"}};
        const QStringList states{QStringLiteral("05"), QStringLiteral("01"), QStringLiteral("11"), QStringLiteral("13")};
        const QStringList syncs{QStringLiteral("SYNCED"), QStringLiteral("PENDING_CREATE"),
                                QStringLiteral("PENDING_UPDATE")};
        const QDateTime newest(QDate(2026, 1, 9), QTime(18, 15));
        // Stored oldest first, so that the newest is the last one created.
        for (int i = 35; i >= 0; --i) {
            DocumentsTestData::Row row;
            row.type = kinds[i % 4].first;
            row.series = kinds[i % 4].second;
            row.number = 125 - i;
            row.customer = customers[i % customers.size()];
            row.state = states[i % 4];
            row.sync = syncs[i % 3];
            row.issued = newest.addSecs(-i * 5 * 3600).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            row.total = std::round((11.8 * (i + 1) + 0.35 * i) * 100) / 100;
            if (i == 0) {
                row.lines = {{QStringLiteral("Gaseosa Inca Kola 1.5 L"), 2, 7.5},
                             {QStringLiteral("Galletas Soda Field caja x 6 paquetes de 34 g cada uno, sabor original"), 1, 12},
                             {QStringLiteral("Arroz Costeño extra"), 2.5, 4.2}};
                row.total = 37.5;
                row.payments = {{QStringLiteral("01"), 20, QString()}, {QStringLiteral("05"), 15.5, QStringLiteral("OP-7781")}};
            } else if (i == 1) {
                row.unpaid = true;
            }
            DocumentsTestData::addDocument(row);
        }
    }

    UiMessages *m_messages = nullptr;
    std::unique_ptr<PosFixture> m_fixture;
    std::shared_ptr<FileOpenerDouble> m_opener;
    std::unique_ptr<DocumentsController> m_controller;
};

namespace DocumentsQmlSetup {

inline QObject *create(QQmlEngine *engine, QJSEngine *)
{
    auto *support = new DocumentsTestSupport(engine);
    QQmlEngine::setObjectOwnership(support, QQmlEngine::CppOwnership);
    return support;
}

inline void registerTypes()
{
    qmlRegisterSingletonType<DocumentsTestSupport>("Pos.Test.Documents", 1, 0, "DocumentsSupport", create);
}

} // namespace DocumentsQmlSetup
