#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

// The key-value preference store: the operating mode, tenant, token, printer
// choice, sale-screen switches and the like. An INI file (QSettings) at an
// explicit path, by default AppPaths::preferencesFile().
//
// Typed getters give std::nullopt when the key is missing or its value does
// not convert; the "Or" forms give the default instead. Values keep their
// kind only loosely (an INI file holds texts): an int stored is read back by
// getInt, and also by getString as its decimal text. Every setter writes the
// file at once and reports whether that worked.
class Preferences
{
public:
    explicit Preferences(const QString &filePath = QString());
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    // The process-wide store on AppPaths::preferencesFile(); made again when
    // that path has changed (a test moved the root).
    static std::shared_ptr<Preferences> instance();

    QString filePath() const;

    bool contains(const QString &key) const;
    QStringList keys() const;

    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    QString getStringOr(const QString &key, const QString &defaultValue) const;
    qint64 getIntOr(const QString &key, qint64 defaultValue) const;
    bool getBoolOr(const QString &key, bool defaultValue) const;
    double getDoubleOr(const QString &key, double defaultValue) const;
    QStringList getStringListOr(const QString &key, const QStringList &defaultValue) const;

    bool setString(const QString &key, const QString &value);
    bool setInt(const QString &key, qint64 value);
    bool setBool(const QString &key, bool value);
    bool setDouble(const QString &key, double value);
    bool setStringList(const QString &key, const QStringList &value);

    bool remove(const QString &key);
    // Removes every key of this store. The installation settings are a
    // separate file and are not touched.
    bool clear();
    // Writes pending changes and reads what another process wrote.
    bool sync();
    bool reload() { return sync(); }

private:
    QVariant rawValue(const QString &key) const;
    bool write(const QString &key, const QVariant &value);
    bool flush(const char *action, const QString &key);

    std::unique_ptr<QSettings> m_settings;
};
