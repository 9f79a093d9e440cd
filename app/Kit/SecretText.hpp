#pragma once
// Texts the user types or pastes that are secrets (a password, recovery words, a sync PIN, a key):
// turned into a SecretString with Qt's temporary bytes overwritten, and overwritten themselves once
// they are no longer needed, so no copy waits in freed memory for a crash dump.
#include <QString>
#include <QStringList>

#include "Base/Bytes.hpp"

namespace kovra::SecretText {

// The text's UTF-8 bytes; the intermediate buffer is wiped.
SecretString toSecret(const QString& text);

// Overwrites the characters with zeros and empties the text. A buffer shared with another QString
// (a field's own copy) is only let go: its owner still needs it.
void wipe(QString& text);
void wipe(QStringList& texts);

} // namespace kovra::SecretText
