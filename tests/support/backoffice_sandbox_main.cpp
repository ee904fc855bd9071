// backoffice-sandbox: the in-memory back office as a program, for trying the
// application or a script against it on this machine.
//
//   backoffice-sandbox --port <port> [--seed [--shelf]] [--items <n>]
//
// Prints "listening on <port>" once it answers, then the sign-in of its
// tenant user ("user <e-mail> password <password>") and, with --seed, one
// line of the same form for each of the two cashiers it adds for a shop's
// two tills; it runs until it is stopped.

#include "backoffice_double.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

struct Cashier {
    QString email;
    QString password;
};

QString randomPassword()
{
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    QString out;
    for (int i = 0; i < 16; ++i)
        out.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof(alphabet) - 1))]));
    return out;
}

// Two cashiers of the first branch beside the tenant's user, one for each
// till of a shop (a cash session belongs to its user, so each till that
// keeps its own cash signs in as a user of its own). Each is a user record
// like the first one's, not an administrator, with a password of its own
// stored as the back office hands it to the devices (a salted hash a shop
// server checks its tills' sign-ins against), and an account that signs in
// at the back office itself.
QList<Cashier> addTillCashiers(BackofficeDouble &backoffice)
{
    const QList<QVariantMap> users = backoffice.records(QStringLiteral("users"));
    if (users.isEmpty())
        return {};
    const QVariantMap first = users.first();
    QList<Cashier> cashiers;
    for (int n = 1; n <= 2; ++n) {
        const qint64 id = backoffice.userId() + n;
        const Cashier cashier{QStringLiteral("caja%1@tienda-demo.test").arg(n), randomPassword()};
        const QByteArray salt = QStringLiteral("sal-de-la-caja-%1").arg(n).toUtf8();
        QVariantMap user = first;
        user.insert(QStringLiteral("id"), id);
        user.insert(QStringLiteral("name"), QStringLiteral("Cajero Caja %1").arg(n));
        user.insert(QStringLiteral("email"), cashier.email);
        user.insert(QStringLiteral("type"), QStringLiteral("seller"));
        // HMAC-SHA512 of the password keyed with the salt, both in Base64.
        const QByteArray hash =
            QMessageAuthenticationCode::hash(cashier.password.toUtf8(), salt, QCryptographicHash::Sha512);
        user.insert(QStringLiteral("password_hash"), QString::fromLatin1(hash.toBase64()));
        user.insert(QStringLiteral("password_salt"), QString::fromLatin1(salt.toBase64()));
        QVariantList grants;
        for (const QVariant &grant : first.value(QStringLiteral("module_user")).toList()) {
            QVariantMap g = grant.toMap();
            g.insert(QStringLiteral("id"), g.value(QStringLiteral("id")).toLongLong() + 100 * n);
            g.insert(QStringLiteral("user_id"), id);
            grants.append(g);
        }
        user.insert(QStringLiteral("module_user"), grants);
        user.remove(QStringLiteral("created_at"));
        user.remove(QStringLiteral("updated_at"));
        backoffice.seed(QStringLiteral("users"), {user});
        backoffice.addAccount(cashier.email, cashier.password, id);
        cashiers.append(cashier);
    }
    return cashiers;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("backoffice-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("In-memory back office on 127.0.0.1 for tests and trials."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Load a sample tenant (company, branches, series, catalogues, "
                                                       "configuration, categories, customers, a user) and "
                                                       "two cashiers for two tills."));
    const QCommandLineOption shelfOption(QStringLiteral("shelf"),
                                         QStringLiteral("With --seed: also the sample shop's twelve products with "
                                                        "barcodes, pack units and stock."));
    const QCommandLineOption itemsOption(QStringLiteral("items"),
                                         QStringLiteral("Load <n> items, each with two sale units and two stock rows."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.addOption(seedOption);
    parser.addOption(shelfOption);
    parser.addOption(itemsOption);
    parser.process(app);

    QTextStream err(stderr);
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        err << "invalid --port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    const int items = parser.value(itemsOption).toInt(&ok);
    if (!ok || items < 0) {
        err << "invalid --items: " << parser.value(itemsOption) << Qt::endl;
        return 2;
    }

    BackofficeDouble backoffice;
    if (!backoffice.start(quint16(port))) {
        err << "cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    QList<Cashier> cashiers;
    if (parser.isSet(seedOption)) {
        backoffice.seedSampleTenant();
        cashiers = addTillCashiers(backoffice);
        if (parser.isSet(shelfOption))
            backoffice.seedSampleCatalogue();
    }
    if (items > 0)
        backoffice.seedItems(items);

    QTextStream out(stdout);
    out << "listening on " << backoffice.port() << Qt::endl;
    out << "user " << backoffice.userEmail() << " password " << backoffice.userPassword() << Qt::endl;
    for (const Cashier &cashier : cashiers)
        out << "user " << cashier.email << " password " << cashier.password << Qt::endl;
    return app.exec();
}
