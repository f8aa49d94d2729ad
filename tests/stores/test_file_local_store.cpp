// The plain store on disk: values last across runs, each write replaces the
// file whole, names that could lead out of the folder are refused, and a
// damaged file reads as an empty store.
#include "file_local_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace plat;

class FileLocalStoreTest : public QObject {
    Q_OBJECT

private slots:
    void valuesLastAcrossRuns() {
        QTemporaryDir dir;
        {
            FileLocalStore s(dir.path() + "/stores");
            QVERIFY(s.setValue("-orvix7-app-", "userId", "1001"));
            QVERIFY(s.setValue("-orvix7-app-", "username", QString::fromUtf8("ploy ✈")));
            QVERIFY(s.setValue("other", "userId", "2"));
            QVERIFY(s.remove("other", "userId"));
        }
        FileLocalStore again(dir.path() + "/stores");
        QCOMPARE(again.value("-orvix7-app-", "userId").value_or(""), QString("1001"));
        QCOMPARE(again.value("-orvix7-app-", "username").value_or(""), QString::fromUtf8("ploy ✈"));
        QVERIFY(!again.value("other", "userId"));
        QCOMPARE(again.keys("-orvix7-app-"), (QStringList{"userId", "username"}));
        // Only the user may read it, and no temporary file stays behind.
        const QFileInfo fi(dir.path() + "/stores/-orvix7-app-.json");
        QCOMPARE(fi.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QCOMPARE(QDir(dir.path() + "/stores").entryList(QDir::Files).size(), 2);
    }

    void badNamesAndDamagedFiles() {
        QTemporaryDir dir;
        FileLocalStore s(dir.path());
        for (const QString& bad : {QString("../escape"), QString("a/b"), QString(".hidden"), QString(""), QString(65, 'x')}) {
            QVERIFY(!s.setValue(bad, "k", "v"));
            QVERIFY(!s.value(bad, "k"));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QFile f(dir.path() + "/broken.json");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"userId\": \"1\", ");  // cut off
        f.close();
        QVERIFY(!s.value("broken", "userId"));
        QVERIFY(s.setValue("broken", "userId", "2"));  // and it can be written again
        QCOMPARE(FileLocalStore(dir.path()).value("broken", "userId").value_or(""), QString("2"));
    }

    void aFolderThatCannotBeWrittenFailsTheWrite() {
        QTemporaryDir dir;
        QFile blocker(dir.path() + "/file");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FileLocalStore s(dir.path() + "/file/stores");  // under a plain file
        QVERIFY(!s.setValue("-orvix7-app-", "userId", "1"));
        QCOMPARE(s.value("-orvix7-app-", "userId").value_or(""), QString("1"));  // kept for this run
        QVERIFY(!s.flush("-orvix7-app-"));
    }
};

QTEST_GUILESS_MAIN(FileLocalStoreTest)
#include "test_file_local_store.moc"
