#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The router of the process for views: `Navigation.back()` and friends
// forward to Router::current(), so a view never holds the router itself.
class Navigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Navigation(QObject *parent = nullptr);

    Q_INVOKABLE void toNamed(const QString &name, const QVariantMap &arguments = {});
    Q_INVOKABLE void offNamed(const QString &name, const QVariantMap &arguments = {});
    Q_INVOKABLE void offAllNamed(const QString &name, const QVariantMap &arguments = {});
    Q_INVOKABLE void back();
};
