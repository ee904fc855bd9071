#pragma once

// The documents screen's Qt Quick tests: the sample shop (PosFixture) with
// sales documents, the real DocumentsController started as the route starts
// it, and a viewer that records the PDFs it is asked to open. QML reaches it
// as the singleton DocumentsSupport (import Pos.Test.Documents), made afresh
// for every engine.

#include "ui/documents/documents_controller.h"

#include "core/container.h"
#include "core/ui_messages.h"
#include "documents_test_data.h"
#include "pos_fixture.h"
#include "shell/file_opener.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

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
        close();
        if (!m_messages)
            m_messages = &UiMessages::current();
        DocumentsController::setDefaultTimings({std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                                std::chrono::milliseconds(0)});
        m_fixture = std::make_unique<PosFixture>();
        UiMessages::setCurrent(m_messages);
        DocumentsTestData::addStateTypes();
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

    Q_INVOKABLE QStringList openedFiles() const { return m_opener ? m_opener->opened : QStringList(); }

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
