#pragma once

#include <QByteArray>
#include <QString>

namespace olvek::config {

// Turns the stored form of a partition's database password (the DBPassword
// property) into the password, under the pass phrase built into the program.
QString DecodeDBPassword(const QByteArray& cipherText);

// Decodes a stored form under the given pass phrase. Never fails: an empty or
// nonce-only form gives the empty text, and a damaged form (or one made under
// another pass phrase) gives wrong text.
QString DecryptCipherText(const QByteArray& cipherText, const QString& passPhrase);

// The Blowfish key of a pass phrase: its UTF-16LE bytes when they are 1 to 56,
// else their 20-byte SHA-1 digest.
QByteArray PassPhraseKey(const QString& passPhrase);

// The inverse, with a random nonce; for tests and tools (the merge never
// encodes).
QByteArray EncodeDBPassword(const QString& password);
// The same under a given pass phrase and 8-byte nonce.
QByteArray EncryptPlainText(const QString& password, const QString& passPhrase,
                            const QByteArray& nonce);

}  // namespace olvek::config
