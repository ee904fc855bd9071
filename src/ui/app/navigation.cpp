/*
 * Passes each request from a view to Router::current(), looked up at every call, so views follow a
 * change of router without holding a pointer to it.
 */
#include "navigation.h"

#include "core/router.h"

Navigation::Navigation(QObject *parent) : QObject(parent) {}

void Navigation::toNamed(const QString &name, const QVariantMap &arguments)
{
    Router::current().toNamed(name, arguments);
}

void Navigation::offNamed(const QString &name, const QVariantMap &arguments)
{
    Router::current().offNamed(name, arguments);
}

void Navigation::offAllNamed(const QString &name, const QVariantMap &arguments)
{
    Router::current().offAllNamed(name, arguments);
}

void Navigation::back()
{
    Router::current().back();
}
