#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace svc::credentials {

// Must run once before any other call; safe to repeat.
bool initialise();

// Argon2id hash in libsodium's self-describing text form. `fast` uses the minimum
// cost, for tests only.
std::optional<QString> hashPassword(const QString &password, bool fast);
bool verifyPassword(const QString &password, const QString &hash);

// 32 random bytes as unpadded base64url text.
QByteArray newToken();
// What the session table keeps instead of the token: hex of a keyless BLAKE2b hash.
QByteArray tokenHash(const QByteArray &token);

// Hex of a BLAKE2b hash of `text` under `key` (32 bytes): who has no key cannot
// tell what text it is from, however few the texts it could be.
QByteArray keyedHash(const QByteArray &text, const QByteArray &key);
// 32 random bytes, as hex.
QByteArray newKey();

// 24 lower-case hex digits from 12 random bytes.
QString newId();

// Random text from an alphabet without look-alike characters.
QString randomPassword(int length);

} // namespace svc::credentials
