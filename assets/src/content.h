// Words the app teaches, read from content/words.tsv, and the two XML lists
// the games read.
#pragma once

#include <QString>
#include <QVector>

struct Word {
    int number = 0;      // 1..20
    QString english;     // lower case, as the child spells it
    QString thai;        // exactly as in words.tsv
    QString emoji;       // the code points as a string
};

// Reads words.tsv; on failure returns false and fills *error.
bool loadWords(const QString &path, QVector<Word> *words, QString *error);

// "ice cream" -> "Ice cream"
QString capitalised(const QString &word);

QByteArray fillWordXml(const QVector<Word> &words);
QByteArray quizXml(const QVector<Word> &words);   // starts with a BOM
