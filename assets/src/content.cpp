/*
 * Reads a tab-separated word list and turns it into the XML for two word games. loadWords checks
 * each row and stops at the first bad one, so the XML builders can rely on a full list numbered
 * from 1 in order. Both builders escape their text through attr and return UTF-8 bytes, with image
 * paths formed from the word numbers.
 */
#include "content.h"

#include <QFile>
#include <QStringList>

namespace {

// Turns hex code points separated by spaces, with or without "U+", into one string; several of
// them can form a single emoji. An empty field or any bad part sets ok to false and gives an empty
// string.
QString parseCodePoints(const QString &field, bool *ok)
{
    QString out;
    *ok = true;
    const QStringList parts = field.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString part : parts) {
        if (part.startsWith(QLatin1String("U+"), Qt::CaseInsensitive))
            part = part.mid(2);
        bool good = false;
        const uint cp = part.toUInt(&good, 16);
        if (!good || cp == 0 || cp > 0x10FFFF) {
            *ok = false;
            return {};
        }
        // Code points above 0xFFFF need two QChars, which fromUcs4 produces.
        const char32_t c = cp;
        out += QString::fromUcs4(&c, 1);
    }
    if (out.isEmpty())
        *ok = false;
    return out;
}

// Escapes text for a double-quoted XML attribute. Working one character at a time keeps the
// ampersands it adds from being escaped again.
QString attr(const QString &s)
{
    QString r;
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&': r += QLatin1String("&amp;"); break;
        case '<': r += QLatin1String("&lt;"); break;
        case '>': r += QLatin1String("&gt;"); break;
        case '"': r += QLatin1String("&quot;"); break;
        default: r += c;
        }
    }
    return r;
}

} // namespace

// Returns false with a message in error on failure. The words read before a bad row stay in the
// list, so callers must not use it then.
bool loadWords(const QString &path, QVector<Word> *words, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the word list %1: %2").arg(path, f.errorString());
        return false;
    }
    const QString text = QString::fromUtf8(f.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    words->clear();
    int lineNo = 0;
    for (QString line : lines) {
        ++lineNo;
        line.remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty())
            continue;
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (lineNo == 1 && cols.value(0).trimmed() == QLatin1String("n"))
            continue; // header row
        if (cols.size() < 4) {
            *error = QStringLiteral("%1:%2: expected 4 tab-separated columns").arg(path).arg(lineNo);
            return false;
        }
        Word w;
        bool ok = false;
        // parseCodePoints overwrites ok below, but a number that cannot be read becomes 0 and
        // fails the order check.
        w.number = cols[0].trimmed().toInt(&ok);
        w.english = cols[1].trimmed();
        w.thai = cols[2].trimmed();
        w.emoji = parseCodePoints(cols[3].trimmed(), &ok);
        if (!ok || w.english.isEmpty() || w.thai.isEmpty()) {
            *error = QStringLiteral("%1:%2: bad row").arg(path).arg(lineNo);
            return false;
        }
        // Counts accepted words, not lines, so blank lines and the header do not upset the
        // numbering.
        if (w.number != words->size() + 1) {
            *error = QStringLiteral("%1:%2: words must be numbered 1, 2, 3... in order").arg(path).arg(lineNo);
            return false;
        }
        words->append(w);
    }
    if (words->size() != 20) {
        *error = QStringLiteral("%1: expected 20 words, found %2").arg(path).arg(words->size());
        return false;
    }
    return true;
}

QString capitalised(const QString &word)
{
    if (word.isEmpty())
        return word;
    return word.left(1).toUpper() + word.mid(1);
}

QByteArray fillWordXml(const QVector<Word> &words)
{
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GALLERY>\n");
    for (const Word &w : words) {
        x += QStringLiteral("  <QUIZ Q=\"%1\" P=\"FillWord_Game/FillWordGallery/fpic_%2.png\" NAME=\"%3\"/>\n")
                 .arg(attr(w.english)).arg(w.number).arg(attr(w.thai));
    }
    x += QStringLiteral("</GALLERY>\n");
    return x.toUtf8();
}

// Each row's A attribute holds the zero-based place of the right answer, then the three choices.
// For word 1 of 20, right is 1 and the choices are words 8, 1 and 14.
QByteArray quizXml(const QVector<Word> &words)
{
    const int n = words.size();
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GALLERY>\n");
    for (int i = 0; i < n; ++i) {
        const Word &w = words[i];
        // The right answer moves between the three places from row to row;
        // the two wrong answers are words a fixed distance away in the list.
        const int right = w.number % 3;
        // With 20 words, offsets 7 and 13 never land on the same row or on the word itself;
        // another list length needs this checked again.
        const QString other1 = capitalised(words[(i + 7) % n].english);
        const QString other2 = capitalised(words[(i + 13) % n].english);
        QStringList choices{other1, other2};
        // Inserted after the two wrong answers are in place, so that index 2 is valid and means
        // the end.
        choices.insert(right, capitalised(w.english));
        x += QStringLiteral("  <QUIZ Q=\"Quiz_Game/QuizGallery/fpic_%1.png\" A=\"%2,%3\" NAME=\"%4\"/>\n")
                 .arg(w.number).arg(right).arg(attr(choices.join(QLatin1Char(',')))).arg(attr(w.thai));
    }
    x += QStringLiteral("</GALLERY>\n");
    // Puts a UTF-8 byte order mark in front, which fillWordXml does not.
    return QByteArray("\xEF\xBB\xBF") + x.toUtf8();
}
