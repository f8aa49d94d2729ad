/*
 * Swaps characters one for one; the two separators lie outside the control category.
 */
#include "plaintext.h"

QString plainText(const QString& fromPeer) {
    QString out = fromPeer;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return out;
}
