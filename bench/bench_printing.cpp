// Timings and peak memory of the printing subsystem, on records built in code:
//
//  1. the PDF of a sales document of 200 and of 2,000 lines (PdfService::
//     createExampleInvoiceObject, A4 sheet; the ticket page of 200 lines for
//     reference), with the cost per page of each;
//  2. the cash-report PDF (PdfService::createCashReportPdf) of 100 and of
//     1,000 documents, with the cost per page of each;
//  3. the receipt bytes (DocumentReceipt::generateDocumentReceiptData) of
//     the same 200- and 2,000-line documents, with the cost per line.
//
// Goal for each of the three: no worse than linear, i.e. the cost per page
// (per line for the receipt) at ten times the size at most 1.1 times that at
// the smaller size (a tenth for timing noise). The program ends with one line
// per goal, `goal <name>: <ratio> (goal <= 1.10) met|missed`.
//
// Each measure runs in a child process of its own (`bench_printing --phase
// <name> <runs>`), so that its peak memory (VmHWM) never includes another's.
// The measures run in rounds (`bench_printing [runs] [cash runs] [rounds]`,
// 3 rounds by default), each measure once a round; a growth ratio is taken
// within each round and the goal reads the median of the rounds' ratios.
// The child builds the records, runs the operation `runs` times and prints one
// line "RESULT first_ms median_ms base_kb hwm_kb bytes pages". Files land in a
// temporary folder (AppPaths::setRoot), removed when the child ends.

#include "printing/pdf_service.h"
#include "printing/receipt_document.h"

#include "core/process_memory.h"
#include "core/app_paths.h"
#include "core/date_time.h"
#include "models/item2.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double elapsedMs(Clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// A value of /proc/self/status in kB ("VmHWM", "VmRSS").
long statusKb(const char *key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString prefix = QString::fromLatin1(key) + QLatin1Char(':');
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw);
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(QLatin1Char(' ')).first().toLong();
    }
    return -1;
}

Company company()
{
    Company c;
    c.name = QStringLiteral("Comercial Los Andes S.A.C.");
    c.tradeName = QStringLiteral("Los Andes");
    c.number = QStringLiteral("20601234567");
    return c;
}

Establishment establishment()
{
    Establishment e;
    e.description = QStringLiteral("Tienda Central");
    e.address = QStringLiteral("Jr. Unión 456, Iquitos");
    e.email = QStringLiteral("ventas@andes.example.test");
    e.telephone = QStringLiteral("065-123456");
    e.code = QStringLiteral("0000");
    return e;
}

// An invoice of `lines` lines, each with its own description, and its totals.
Document salesDocument(int lines)
{
    Document d;
    d.documentTypeId = QStringLiteral("01");
    d.series = QStringLiteral("F001");
    d.number = 4321;
    d.dateOfIssue = *DateTime::local(2026, 3, 10);
    d.timeOfIssue = QStringLiteral("10:15:30");
    d.dateOfDue = *DateTime::local(2026, 4, 9);
    d.customer = QStringLiteral("Compañía Ñandú S.A.C.");
    Person customer;
    customer.name = d.customer;
    customer.number = QStringLiteral("20123456789");
    customer.identityDocumentTypeId = QStringLiteral("6");
    customer.address = QStringLiteral("Av. Peña 123, Lima");
    d.customerNavigation = customer;
    d.currencyTypeId = QStringLiteral("PEN");
    d.hash = QStringLiteral("q7Zr3Kx9+hashOfTheBenchInvoice=");
    double total = 0.0;
    for (int i = 1; i <= lines; ++i) {
        DocumentItem line;
        line.itemId = i;
        line.quantity = 1 + i % 4;
        line.unitPrice = 2.5 + i % 37;
        line.total = line.quantity * line.unitPrice;
        line.unitValue = line.unitPrice / 1.18;
        line.totalValue = line.total / 1.18;
        line.totalIgv = line.total - line.totalValue;
        line.affectationIgvTypeId = QStringLiteral("10");
        Item2 snapshot;
        snapshot.id = i;
        snapshot.itemId = i;
        snapshot.description = QStringLiteral("Producto de prueba número %1, presentación caja").arg(i, 3, 10, QLatin1Char('0'));
        snapshot.unitTypeId = QStringLiteral("NIU");
        snapshot.internalId = QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
        line.item = QVariant::fromValue(snapshot);
        d.documentItems << line;
        total += line.total;
    }
    d.total = total;
    d.totalTaxed = total / 1.18;
    d.totalIgv = total - d.totalTaxed;
    d.totalValue = d.totalTaxed;
    d.totalTaxes = d.totalIgv;
    DocumentPayment payment;
    payment.paymentMethodTypeId = QStringLiteral("01");
    payment.payment = total;
    d.documentPayments << payment;
    return d;
}

CashReport cashReport(int documents)
{
    CashReport r;
    r.company = company();
    r.establishment = establishment();
    r.seller = QStringLiteral("María Quispe");
    r.cash.referenceNumber = QStringLiteral("CJ-001");
    r.cash.user = r.seller;
    r.cash.dateOpening = *DateTime::local(2026, 3, 10, 8, 0);
    r.cash.beginningBalance = 100.0;
    r.cash.state = true;
    r.reportDate = *DateTime::local(2026, 3, 10, 18, 45);
    const QStringList methods{QStringLiteral("01"), QStringLiteral("05"), QStringLiteral("08")};
    const QStringList names{QStringLiteral("Efectivo"), QStringLiteral("Yape"), QStringLiteral("Plin")};
    double sums[3] = {0, 0, 0};
    for (int i = 1; i <= documents; ++i) {
        DocumentSummary s;
        s.status = QStringLiteral("Aceptado");
        s.transactionType = QStringLiteral("Venta");
        s.documentType = i % 5 == 0 ? QStringLiteral("FACTURA ELECTRÓNICA") : QStringLiteral("BOLETA DE VENTA ELECTRÓNICA");
        s.series = i % 5 == 0 ? QStringLiteral("F001") : QStringLiteral("B001");
        s.number = i;
        s.issueDate = *DateTime::local(2026, 3, 10, 8 + (i % 10), i % 60);
        s.customer = QStringLiteral("Cliente número %1 de la tienda").arg(i);
        s.currency = QStringLiteral("PEN");
        s.total = 10.0 + i % 90;
        sums[i % 3] += s.total;
        r.documents << s;
    }
    for (int m = 0; m < 3; ++m) {
        PaymentMethodSummary p;
        p.paymentMethodType = methods[m];
        p.description = names[m];
        p.total = sums[m];
        r.paymentMethods << p;
    }
    return r;
}

// Pages of a PDF: from pdfinfo when it runs, else counted in the bytes.
int pageCount(const QByteArray &pdf, const QString &dir)
{
    const QString path = dir + QStringLiteral("/count.pdf");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(pdf);
        file.close();
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        if (info.waitForFinished(30000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0) {
            const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromLatin1(info.readAllStandardOutput()));
            if (m.hasMatch())
                return m.captured(1).toInt();
        }
    }
    int n = 0;
    auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])")).globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// The child: one phase, `runs` times.
int runPhase(const QString &phase, int runs)
{
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 2;
    }
    AppPaths::setRoot(root.path());

    std::function<QByteArray()> operation;
    PdfService service;
    bool isPdf = true;
    // The size follows the last "_" of the phase's name: invoice_a4_2000.
    const int size = phase.mid(phase.lastIndexOf(QLatin1Char('_')) + 1).toInt();
    if (phase.startsWith(QLatin1String("invoice_a4_")) || phase.startsWith(QLatin1String("invoice_ticket_"))) {
        const Company c = company();
        const Establishment e = establishment();
        const Document d = salesDocument(size);
        const QString format = phase.startsWith(QLatin1String("invoice_a4_")) ? QStringLiteral("A4") : QStringLiteral("TICKET");
        operation = [&service, c, e, d, format] {
            const ResponseModel r = QCoro::waitFor(service.createExampleInvoiceObject(c, d, e, format, false));
            if (!r.success || !r.bytes)
                qFatal("invoice PDF failed: %s", qPrintable(r.message));
            return *r.bytes;
        };
    } else if (phase.startsWith(QLatin1String("cash_"))) {
        const CashReport report = cashReport(size);
        operation = [&service, report] {
            const ResponseModel r = QCoro::waitFor(service.createCashReportPdf(report));
            if (!r.success || !r.bytes)
                qFatal("cash report PDF failed: %s", qPrintable(r.message));
            QFile::remove(r.message);
            return *r.bytes;
        };
    } else if (phase.startsWith(QLatin1String("receipt_"))) {
        isPdf = false;
        const Company c = company();
        const Establishment e = establishment();
        const Document d = salesDocument(size);
        ReceiptOptions options;
        options.taxValidationUrl = QStringLiteral("https://validacion.example.test");
        options.today = QDate(2026, 3, 10);
        operation = [c, e, d, options] {
            return DocumentReceipt::generateDocumentReceiptData(c, d, e, std::nullopt, options);
        };
    } else {
        std::fprintf(stderr, "unknown phase %s\n", qPrintable(phase));
        return 2;
    }

    const long baseKb = statusKb("VmHWM");
    std::vector<double> times;
    QByteArray bytes;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        bytes = operation();
        times.push_back(elapsedMs(start));
    }
    const long hwmKb = statusKb("VmHWM");
    const double first = times.front();
    std::vector<double> rest(times.size() > 1 ? times.begin() + 1 : times.begin(), times.end());
    std::sort(rest.begin(), rest.end());
    const double median = rest[rest.size() / 2];
    const int pages = isPdf ? pageCount(bytes, root.path()) : 0;
    std::printf("RESULT %.3f %.3f %ld %ld %lld %d\n", first, median, baseKb, hwmKb, qint64(bytes.size()), pages);
    std::fflush(stdout);
    return 0;
}

struct Result {
    QString label;
    double firstMs = 0, medianMs = 0;
    long baseKb = 0, hwmKb = 0;
    qint64 bytes = 0;
    int pages = 0;
    bool ok = false;
};

Result runChild(const QString &phase, const QString &label, int runs)
{
    Result result;
    result.label = label;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--phase"), phase, QString::number(runs)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "phase %s failed\n", qPrintable(phase));
        return result;
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> f = line.mid(7).trimmed().split(' ');
        if (f.size() != 6)
            break;
        result.firstMs = f[0].toDouble();
        result.medianMs = f[1].toDouble();
        result.baseKb = f[2].toLong();
        result.hwmKb = f[3].toLong();
        result.bytes = f[4].toLongLong();
        result.pages = f[5].toInt();
        result.ok = true;
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    // The allocator kept as the application keeps it (main.cpp).
    ProcessMemory::keepFreedMemory();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();

    if (args.size() >= 3 && args[1] == QLatin1String("--phase"))
        return runPhase(args[2], args.size() >= 4 ? std::max(1, args[3].toInt()) : 5);

    const int runs = args.size() >= 2 ? std::max(2, args[1].toInt()) : 10;
    const int cashRuns = args.size() >= 3 ? std::max(2, args[2].toInt()) : 5;

    struct Measure {
        const char *phase;
        const char *label;
        int runs;
        int units; // lines or documents, for the receipt's cost per line
    };
    const Measure measures[] = {
        {"invoice_a4_200", "Sales document PDF, 200 lines, A4", runs, 200},
        {"invoice_a4_2000", "Sales document PDF, 2,000 lines, A4", runs, 2000},
        {"invoice_ticket_200", "Sales document PDF, 200 lines, ticket page", runs, 200},
        {"cash_100", "Cash report PDF, 100 documents", cashRuns, 100},
        {"cash_1000", "Cash report PDF, 1,000 documents", cashRuns, 1000},
        {"receipt_200", "Receipt bytes, 200 lines", runs * 10, 200},
        {"receipt_2000", "Receipt bytes, 2,000 lines", runs * 10, 2000},
    };
    // Every measure runs once a round, in the same order, over several
    // rounds: a ratio is taken between the two sizes of one round, so a
    // change in the machine's load between measures taken minutes apart
    // cannot read as growth. The figures below are the medians over the
    // rounds.
    const int rounds = args.size() >= 4 ? std::max(1, args[3].toInt()) : 3;
    std::vector<std::vector<Result>> byRound;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Result> results;
        for (const Measure &m : measures)
            results.push_back(runChild(QString::fromLatin1(m.phase), QString::fromLatin1(m.label), m.runs));
        byRound.push_back(std::move(results));
    }
    auto medianOf = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    std::vector<Result> results;
    for (size_t i = 0; i < std::size(measures); ++i) {
        Result r = byRound.front()[i];
        std::vector<double> first, median;
        for (const auto &round : byRound) {
            r.ok = r.ok && round[i].ok;
            r.hwmKb = std::max(r.hwmKb, round[i].hwmKb);
            r.baseKb = std::max(r.baseKb, round[i].baseKb);
            first.push_back(round[i].firstMs);
            median.push_back(round[i].medianMs);
        }
        r.firstMs = medianOf(first);
        r.medianMs = medianOf(median);
        results.push_back(r);
    }

    QTextStream out(stdout);
    out << "| measure | first ms | median ms | runs | peak MB (records built) | peak MB | output bytes | pages |\n";
    out << "|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for (size_t i = 0; i < results.size(); ++i) {
        const Result &r = results[i];
        if (!r.ok) {
            out << "| " << r.label << " | failed | | | | | | |\n";
            continue;
        }
        out << "| " << r.label << " | " << QString::number(r.firstMs, 'f', 2) << " | " << QString::number(r.medianMs, 'f', 2)
            << " | " << measures[i].runs << " | " << QString::number(r.baseKb / 1024.0, 'f', 1) << " | "
            << QString::number(r.hwmKb / 1024.0, 'f', 1) << " | " << r.bytes << " | "
            << (r.pages > 0 ? QString::number(r.pages) : QStringLiteral("—")) << " |\n";
    }

    // Linearity: the cost per page (per line for the receipt) of the larger
    // measure over that of the smaller one. A ratio that cannot be measured
    // (a failed child, no pages) is a missed goal.
    struct Growth {
        const char *goal;
        size_t small, large;
        bool perPage;
    };
    const Growth growths[] = {
        {"document-pdf-linear", 0, 1, true},
        {"cash-report-pdf-linear", 3, 4, true},
        {"receipt-linear", 5, 6, false},
    };
    constexpr double bound = 1.10; // linear, with a tenth for timing noise
    out << "\n| growth | small | large | unit | ms per unit, small | ms per unit, large | ratio |\n"
           "|---|---:|---:|---|---:|---:|---:|\n";
    // "ms per unit" are the medians over the rounds; the ratio is the median
    // of each round's own ratio.
    QStringList goalLines;
    for (const Growth &g : growths) {
        const Result &a = results[g.small];
        const Result &b = results[g.large];
        const double unitsA = g.perPage ? a.pages : measures[g.small].units;
        const double unitsB = g.perPage ? b.pages : measures[g.large].units;
        const bool measured = a.ok && b.ok && unitsA > 0 && unitsB > 0 && a.medianMs > 0;
        if (!measured) {
            goalLines << QStringLiteral("goal %1: not measured (goal <= %2) missed")
                             .arg(QString::fromLatin1(g.goal), QString::number(bound, 'f', 2));
            continue;
        }
        const double perA = a.medianMs / unitsA;
        const double perB = b.medianMs / unitsB;
        // The ratio of each round, then their median.
        std::vector<double> ratios;
        for (const auto &round : byRound) {
            const Result &ra = round[g.small];
            const Result &rb = round[g.large];
            const double ua = g.perPage ? ra.pages : measures[g.small].units;
            const double ub = g.perPage ? rb.pages : measures[g.large].units;
            if (ra.ok && rb.ok && ua > 0 && ub > 0 && ra.medianMs > 0)
                ratios.push_back((rb.medianMs / ub) / (ra.medianMs / ua));
        }
        // Judged on the printed figure, so that the line never says "met"
        // beside a ratio shown above its bound.
        const double ratio = std::round(medianOf(ratios) * 100.0) / 100.0;
        out << "| " << g.goal << " | " << unitsA << " | " << unitsB << " | " << (g.perPage ? "page" : "line")
            << " | " << QString::number(perA, 'f', 4) << " | " << QString::number(perB, 'f', 4) << " | "
            << QString::number(ratio, 'f', 2) << " |\n";
        goalLines << QStringLiteral("goal %1: %2, ms per %3 of %4 over that of %5 (goal <= %6) %7")
                         .arg(QString::fromLatin1(g.goal), QString::number(ratio, 'f', 2),
                              QString::fromLatin1(g.perPage ? "page" : "line"),
                              QString::fromLatin1(measures[g.large].label), QString::fromLatin1(measures[g.small].label),
                              QString::number(bound, 'f', 2), ratio <= bound ? QStringLiteral("met") : QStringLiteral("missed"));
    }
    out << "\n";
    for (const QString &line : goalLines)
        out << line << "\n";
    out.flush();
    bool allOk = true;
    for (const Result &r : results)
        allOk = allOk && r.ok;
    return allOk ? 0 : 1;
}
