// backoffice-sandbox: the in-memory back office as a program, for trying the
// application or a script against it on this machine.
//
//   backoffice-sandbox --port <port> [--seed [--shelf]] [--items <n>]
//
// Prints "listening on <port>" once it answers, then the sign-in of its
// tenant user, and runs until it is stopped.

#include "backoffice_double.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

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
                                                       "configuration, categories, customers, a user)."));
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
    if (parser.isSet(seedOption)) {
        backoffice.seedSampleTenant();
        if (parser.isSet(shelfOption))
            backoffice.seedSampleCatalogue();
    }
    if (items > 0)
        backoffice.seedItems(items);

    QTextStream out(stdout);
    out << "listening on " << backoffice.port() << Qt::endl;
    out << "user " << backoffice.userEmail() << " password " << backoffice.userPassword() << Qt::endl;
    return app.exec();
}
