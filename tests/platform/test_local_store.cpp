// The plain local store on files.
#include "device/file_local_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace plat;

// Writes values through a FileLocalStore and reads them back, often through a second object on the
// same folder, which can know only what reached the disk. Each store name becomes one JSON file in
// that folder, so names are checked strictly while keys are free text. The tests also cover a
// damaged file and a folder that cannot be made.
class LocalStoreTest : public QObject {
    Q_OBJECT

private slots:
    void valuesOutliveTheStoreObject() {
        QTemporaryDir dir;
        {
            FileLocalStore store(dir.path() + "/stores");
            // A store that was never written reads as empty, not as an error.
            QVERIFY(!store.value("-orvix7-app-", "userId"));
            QVERIFY(store.keys("-orvix7-app-").isEmpty());
            QVERIFY(store.setValue("-orvix7-app-", "userId", "42"));
            QVERIFY(store.setValue("-orvix7-app-", "username", "ann"));
            QVERIFY(store.setValue("-orvix7-app-", "gone", "x"));
            QVERIFY(store.remove("-orvix7-app-", "gone"));
            // Such a key is allowed because it stays inside the file; only the store's name goes
            // into a path.
            QVERIFY(store.setValue("other", "../../key", "free text"));
        }
        FileLocalStore again(dir.path() + "/stores");
        QCOMPARE(again.value("-orvix7-app-", "userId"), std::optional<QString>("42"));
        QCOMPARE(again.keys("-orvix7-app-"), (QStringList{"userId", "username"}));
        QCOMPARE(again.value("other", "../../key"), std::optional<QString>("free text"));
        QCOMPARE(QDir(dir.path() + "/stores").entryList(QDir::Files), (QStringList{"-orvix7-app-.json", "other.json"}));
        // Neither the group nor others may read the file, as the empty set of flags shows.
        QCOMPARE(QFile(again.fileOf("other")).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    }

    void namesThatCouldLeaveTheFolderAreRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("parent") << "..";
        QTest::newRow("up and out") << "../escaped";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("backslash") << "a\\b";
        QTest::newRow("absolute") << "/tmp/escaped";
        QTest::newRow("hidden") << ".hidden";
        // A QString can hold a NUL, but a C path would end there and name another file.
        QTest::newRow("nul") << QString("a") + QChar(0) + "b";
        QTest::newRow("non-ascii") << QString::fromUtf8("caf\xc3\xa9");
        QTest::newRow("too long") << QString(65, 'a');
    }
    void namesThatCouldLeaveTheFolderAreRefused() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // Neither "in" nor "stores" exists yet, so even a folder created on the way to a refusal
        // would show in the listing below.
        FileLocalStore store(dir.path() + "/in/stores");
        QVERIFY(!store.setValue(name, "k", "v"));
        QVERIFY(!store.value(name, "k"));
        QVERIFY(!store.flush(name));
        QVERIFY(store.fileOf(name).isEmpty());
        // Nothing was written anywhere under the temporary folder.
        QVERIFY(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

    void aDamagedFileReadsEmptyAndIsReplacedWhole() {
        QTemporaryDir dir;
        QFile f(dir.path() + "/s.json");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"token\": \"abc\", \"num\": 5, ");  // cut off, and a number among texts
        f.close();
        FileLocalStore store(dir.path());
        QVERIFY(store.keys("s").isEmpty());
        QVERIFY(store.setValue("s", "userId", "7"));
        FileLocalStore again(dir.path());
        // Only the new key is there: nothing from the broken text was saved or carried over.
        QCOMPARE(again.keys("s"), QStringList{"userId"});
        // No temporary file of the atomic write stays behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"s.json"});
    }

    void aFailedWriteKeepsTheValueAndSaysSo() {
        QTemporaryDir dir;
        QFile blocker(dir.path() + "/stores");  // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FileLocalStore store(dir.path() + "/stores");
        QVERIFY(!store.setValue("s", "username", "ann"));
        // The value is held in memory although writing failed; the false from setValue says that
        // it is not on disk.
        QCOMPARE(store.value("s", "username"), std::optional<QString>("ann"));
        QVERIFY(!store.flush("s"));
        QVERIFY(QFile::remove(dir.path() + "/stores"));
        // With the blocker gone, flush makes the folder and writes the value held since the failed
        // call; the fresh object below proves that it arrived.
        QVERIFY(store.flush("s"));
        QCOMPARE(FileLocalStore(dir.path() + "/stores").value("s", "username"), std::optional<QString>("ann"));
    }
};

QTEST_GUILESS_MAIN(LocalStoreTest)
#include "test_local_store.moc"
