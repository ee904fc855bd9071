#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Zorvane POS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(POS_VERSION));

    QTextStream out(stdout);
    out << "Zorvane POS " << QCoreApplication::applicationVersion() << "\n"
        << "Esta versión aún no tiene ventana.\n";
    return 0;
}
