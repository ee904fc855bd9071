// Awaiting a file dialog: the file the user accepts reaches the caller even
// from a dialog that deletes itself on close; a cancelled dialog, or one
// deleted before it was answered, gives nothing and ends the wait.

#include "shell/file_chooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

QCoro::Task<void> answerInto(QFileDialog *dialog, std::optional<QStringList> *answer)
{
    *answer = co_await awaitFileDialog(dialog);
}

QCoro::Task<void> chosenInto(std::shared_ptr<FileChooser> chooser, std::optional<std::optional<QString>> *answer)
{
    *answer = co_await chooser->chooseExistingFile({QStringLiteral("Seleccionar imagen"), QString(), QString()});
}

} // namespace

class TestFileChooser : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString makeFile(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        return path;
    }

    QFileDialog *makeDialog(bool deleteOnClose)
    {
        auto *dialog = new QFileDialog(nullptr, QStringLiteral("Seleccionar imagen"), m_dir.path());
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
        return dialog;
    }

private slots:
    void acceptedFileReachesTheCaller_data()
    {
        QTest::addColumn<bool>("deleteOnClose");
        QTest::newRow("deletes itself on close") << true;
        QTest::newRow("kept open") << false;
    }

    void acceptedFileReachesTheCaller()
    {
        QFETCH(bool, deleteOnClose);
        const QString path = makeFile(QStringLiteral("foto.png"));
        QPointer<QFileDialog> dialog = makeDialog(deleteOnClose);
        std::optional<QStringList> answer;
        auto task = answerInto(dialog, &answer);
        QTRY_VERIFY(dialog && dialog->isVisible());
        dialog->selectFile(path);
        static_cast<QDialog *>(dialog.data())->accept(); // what "Abrir" does
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
        QCOMPARE(*answer, QStringList{path});
        // The dialog is gone once answered.
        QTRY_VERIFY(!dialog);
    }

    void cancelledOrDeletedGivesNothing()
    {
        QPointer<QFileDialog> cancelled = makeDialog(true);
        std::optional<QStringList> answer;
        auto task = answerInto(cancelled, &answer);
        QTRY_VERIFY(cancelled && cancelled->isVisible());
        cancelled->reject();
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
        QVERIFY(answer->isEmpty());

        QFileDialog *deleted = makeDialog(false);
        std::optional<QStringList> none;
        auto second = answerInto(deleted, &none);
        QTRY_VERIFY(deleted->isVisible());
        delete deleted;
        QTRY_VERIFY_WITH_TIMEOUT(none.has_value(), 10000);
        QVERIFY(none->isEmpty());
    }

    // The chooser registered at the edge answers in place of the dialog.
    void theDoubleAnswersFromItsScript()
    {
        auto chooser = std::make_shared<FileChooserDouble>();
        chooser->answers = {QStringLiteral("/tmp/a.png"), std::nullopt};
        std::optional<std::optional<QString>> first, second;
        auto a = chosenInto(chooser, &first);
        auto b = chosenInto(chooser, &second);
        QTRY_VERIFY(first && second);
        QCOMPARE(**first, QStringLiteral("/tmp/a.png"));
        QVERIFY(!*second);
        QCOMPARE(chooser->requests.size(), 2);
    }
};

QTEST_MAIN(TestFileChooser)
#include "test_file_chooser.moc"
