/*
 * Hashes and checks passwords and makes random tokens, keys, ids and passwords, all through
 * libsodium. Passwords go through slow Argon2id because people choose guessable ones, while tokens
 * of 32 random bytes need just one fast BLAKE2b pass. The functions share no state of their own,
 * but they rely on initialise having succeeded earlier in the process.
 */
#include "store/credentials.h"

#include <sodium.h>

#include <QtGlobal>

#include "store/writetransaction.h"

namespace svc::credentials {

namespace {

// Argon2id takes a core for a good part of a second: inside a write it would hold
// every other write of the shop.
void warnInsideWrite()
{
    if (WriteTransaction::openOnThisThread())
        qWarning("Password or PIN hashed inside a write transaction");
}

} // namespace

bool initialise()
{
    // sodium_init gives 0 the first time, 1 when it has already run and -1 on failure, so a
    // repeated call still counts as success.
    return sodium_init() >= 0;
}

std::optional<QString> hashPassword(const QString &password, bool fast)
{
    warnInsideWrite();
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    const auto opsLimit = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto memLimit = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // The text written to `hash` carries its own random salt and cost, so one password gives a
    // different text each time. Failure usually means that the memory the cost asks for could not
    // be had.
    if (crypto_pwhash_str_alg(hash, utf8.constData(), quint64(utf8.size()), opsLimit, memLimit,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return std::nullopt;
    return QString::fromLatin1(hash);
}

bool verifyPassword(const QString &password, const QString &hash)
{
    warnInsideWrite();
    const QByteArray utf8 = password.toUtf8();
    const QByteArray stored = hash.toLatin1();
    // Salt and cost are read back from the stored text, so no `fast` is needed here. A malformed
    // hash gives false, just as a wrong password does.
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), quint64(utf8.size())) == 0;
}

QByteArray newToken()
{
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    QByteArray token = QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes)
                           .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Unlike a plain memset, this wipe is not optimised away; it clears the local buffer, not the
    // returned text.
    sodium_memzero(bytes, sizeof bytes);
    return token;
}

QByteArray tokenHash(const QByteArray &token)
{
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(token.constData()),
                       quint64(token.size()), nullptr, 0);
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
}

QByteArray keyedHash(const QByteArray &text, const QByteArray &key)
{
    unsigned char digest[crypto_generichash_BYTES];
    // The key's bytes are used as given: hex text from newKey is not decoded here.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(text.constData()),
                       quint64(text.size()), reinterpret_cast<const unsigned char *>(key.constData()),
                       std::size_t(key.size()));
    return QByteArray(reinterpret_cast<const char *>(digest), sizeof digest).toHex();
}

QByteArray newKey()
{
    unsigned char bytes[crypto_generichash_KEYBYTES];
    randombytes_buf(bytes, sizeof bytes);
    QByteArray key = QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex();
    sodium_memzero(bytes, sizeof bytes);
    return key;
}

QString newId()
{
    unsigned char bytes[12];
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

QString randomPassword(int length)
{
    static constexpr char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    password.reserve(length);
    // sizeof counts the closing NUL, so 1 is taken off: 55 characters, indices 0 to 54.
    // randombytes_uniform avoids the bias that a modulo would bring.
    for (int i = 0; i < length; ++i)
        password.append(QLatin1Char(kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)]));
    return password;
}

} // namespace svc::credentials
