// The app with broken word lists in its asset tree (missing, empty, not XML,
// without rows or attributes, with a DTD): it shows what it can and never
// crashes.
#include "broken_tree.h"

using namespace broken;

class BrokenListsTest : public QObject {
    Q_OBJECT

private slots:
    void brokenLists_data() {
        QTest::addColumn<QByteArray>("content");  // empty QByteArray(): the file is missing
        QTest::addColumn<bool>("missing");
        QTest::newRow("missing") << QByteArray() << true;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("not xml") << QByteArray("apple, banana, cat\n") << false;
        QTest::newRow("no rows") << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><GALLERY></GALLERY>") << false;
        QTest::newRow("rows without attributes") << QByteArray("<GALLERY><QUIZ/><QUIZ NAME=\"x\"/><QUIZ Q=\"\" P=\"\" A=\"\"/></GALLERY>") << false;
        QTest::newRow("dtd and entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE GALLERY [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><GALLERY><QUIZ Q=\"&x;\" P=\"&x;\" A=\"0,&x;,b,c\"/></GALLERY>")
            << false;
    }
    void brokenLists() {
        QFETCH(QByteArray, content);
        QFETCH(bool, missing);
        QTemporaryDir dir;
        copyTree(testing::assetDir(), dir.path());
        for (bool quiz : {false, true}) {
            if (missing)
                QFile::remove(listPath(dir.path(), quiz));
            else
                overwrite(listPath(dir.path(), quiz), content);
        }
        exercise(dir.path(), 600);
    }

};

QTEST_MAIN(BrokenListsTest)
#include "test_broken_lists.moc"
