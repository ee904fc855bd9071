// Cold start of the application to the first frame of the sign-in screen.
//
// Runs the application program (offscreen, Basic style) 15 times, each in a
// fresh folder (no mode, no session: the first route is "/sign-in"), with
// --exit-after-first-frame: the program prints the milliseconds from the
// first line of main to the window's first swapped frame and ends. The
// wall time of the whole process (loading the libraries included) is
// measured here. Goal: first frame under 300 ms (Release build).
//
//   bench_startup [runs]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString summary(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    QStringList all;
    for (qint64 v : values)
        all << QString::number(v);
    return QStringLiteral("min %1  median %2  max %3   (%4)")
        .arg(values.first())
        .arg(values.at(values.size() / 2))
        .arg(values.last())
        .arg(all.join(QLatin1Char(' ')));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 15;
    const QString program = QStringLiteral(POS_APP_PROGRAM);
    static const QRegularExpression firstFrame(QStringLiteral("first frame (\\d+) ms"));

    QList<qint64> frames;
    QList<qint64> walls;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir root;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("POS_APP_ROOT"), root.path());
        env.insert(QStringLiteral("POS_SINGLE_INSTANCE_PORT"), QString::number(freePort()));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer wall;
        wall.start();
        process.start(program, {QStringLiteral("--exit-after-first-frame")});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            out << "run " << i << " failed: " << process.readAllStandardError() << Qt::endl;
            return 1;
        }
        walls << wall.elapsed();
        const auto match = firstFrame.match(QString::fromUtf8(process.readAllStandardOutput()));
        if (!match.hasMatch()) {
            out << "run " << i << ": no first frame reported" << Qt::endl;
            return 1;
        }
        frames << match.captured(1).toLongLong();
    }
    out << "sign-in, first frame from main (ms):  " << summary(frames) << Qt::endl;
    out << "sign-in, whole process (ms):          " << summary(walls) << Qt::endl;
    const qint64 median = [&] { auto f = frames; std::sort(f.begin(), f.end()); return f.at(f.size() / 2); }();
    out << (median < 300 ? "goal met: " : "goal missed: ") << "median first frame " << median << " ms (goal < 300 ms)"
        << Qt::endl;
    return 0;
}
