#pragma once

#include <QString>

// A text from a peer as plain text for a status line or the trace: control
// characters (line breaks included) become spaces, so a peer can't forge
// lines, and nothing in it is ever read as markup by the caller.
QString plainText(const QString& fromPeer);
