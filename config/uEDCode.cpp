// The stored password is Base64 of an 8-byte nonce followed by the Blowfish
// ciphertext of the UTF-16LE password, exactly as long as the plaintext:
// 8-bit CFB below one block, CBC with ciphertext stealing from one block on.
// The nonce is the IV. The key is the SHA-1 of the pass phrase's UTF-16LE
// bytes (a pass phrase of 1 to 56 such bytes would be the key itself).
#include "config/uEDCode.h"

#include "config/Passphrase.h"

#include <QRandomGenerator>

#include <cryptopp/blowfish.h>
#include <cryptopp/sha.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace olvek::config {

namespace {

// Blowfish works on 8-byte blocks, which is also the nonce length and the length below which CFB
// replaces CBC.
constexpr int kBlock = 8;
using Block = std::array<std::uint8_t, kBlock>;

// Each QChar gives two bytes, low byte first, so "ab" gives four bytes; characters outside the BMP
// stay as their two surrogates.
QByteArray Utf16LeBytes(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// The password has length / 2 characters; an odd last byte is dropped.
QString FromUtf16LeBytes(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        text.append(QChar(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
    }
    return text;
}

}  // namespace

QByteArray PassPhraseKey(const QString& passPhrase) {
    const QByteArray phrase = Utf16LeBytes(passPhrase);
    // 1 to 56 bytes means 1 to 28 characters, used as the key directly; an empty or longer pass
    // phrase is hashed instead.
    if (!phrase.isEmpty() && phrase.size() <= 56) {
        return phrase;
    }
    // The empty pass phrase is hashed too, giving the 20-byte digest of no bytes.
    QByteArray digest(CryptoPP::SHA1::DIGESTSIZE, '\0');
    CryptoPP::SHA1().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                                     reinterpret_cast<const CryptoPP::byte*>(phrase.constData()),
                                     static_cast<std::size_t>(phrase.size()));
    return digest;
}

namespace {

// One Blowfish key with E(x) and D(x) of single blocks.
class BlockCipher {
public:
    // Both directions are keyed from the same PassPhraseKey bytes, so one cipher object can undo
    // what it produced.
    explicit BlockCipher(const QString& passPhrase) {
        const QByteArray key = PassPhraseKey(passPhrase);
        const auto* keyBytes = reinterpret_cast<const CryptoPP::byte*>(key.constData());
        encryption_.SetKey(keyBytes, static_cast<std::size_t>(key.size()));
        decryption_.SetKey(keyBytes, static_cast<std::size_t>(key.size()));
    }
    Block E(const Block& in) const { return Process(encryption_, in); }
    Block D(const Block& in) const { return Process(decryption_, in); }

private:
    static Block Process(const CryptoPP::BlockTransformation& cipher, const Block& in) {
        Block out;
        cipher.ProcessBlock(in.data(), out.data());
        return out;
    }
    CryptoPP::Blowfish::Encryption encryption_;
    CryptoPP::Blowfish::Decryption decryption_;
};

// Requires offset + 8 <= bytes.size(); the callers ensure this by only reading full blocks.
Block BlockAt(const QByteArray& bytes, qsizetype offset) {
    Block block{};
    for (int i = 0; i < kBlock; ++i) {
        block[i] = static_cast<std::uint8_t>(bytes[offset + i]);
    }
    return block;
}

Block Xor(Block a, const Block& b) {
    for (int i = 0; i < kBlock; ++i) {
        a[i] ^= b[i];
    }
    return a;
}

// A count below 8 writes only the first bytes of the block, as the short final piece of ciphertext
// stealing needs.
void Append(QByteArray& out, const Block& block, int count = kBlock) {
    out.append(reinterpret_cast<const char*>(block.data()), count);
}

// 8-bit CFB: each byte is XORed with the first byte of E(R); R then shifts
// left by one byte and takes the ciphertext byte.
QByteArray Cfb8(const BlockCipher& cipher, Block reg, const QByteArray& in, bool decrypt) {
    QByteArray out;
    out.reserve(in.size());
    for (const char byte : in) {
        const auto inByte = static_cast<std::uint8_t>(byte);
        // Only E is used, in both directions: the keystream byte is E(R)[0] whether encrypting or
        // decrypting.
        const auto outByte = static_cast<std::uint8_t>(inByte ^ cipher.E(reg)[0]);
        // The register always takes the ciphertext byte, the input when decrypting and the output
        // when encrypting, so both sides keep the same R.
        const std::uint8_t cipherByte = decrypt ? inByte : outByte;
        std::copy(reg.begin() + 1, reg.end(), reg.begin());
        reg[kBlock - 1] = cipherByte;
        out.append(static_cast<char>(outByte));
    }
    return out;
}

QByteArray CbcDecrypt(const BlockCipher& cipher, const Block& iv, const QByteArray& c) {
    // Callers pass at least 8 bytes, so blocks is at least 1; e.g. 10 bytes give blocks 1 and tail
    // 2.
    const qsizetype blocks = c.size() / kBlock;
    const int tail = static_cast<int>(c.size() % kBlock);
    QByteArray plain;
    plain.reserve(c.size());
    Block previous = iv;
    // Plain CBC for every full block but the last, which may take part in stealing.
    for (qsizetype i = 0; i + 1 < blocks; ++i) {
        const Block current = BlockAt(c, i * kBlock);
        Append(plain, Xor(cipher.D(current), previous));
        previous = current;
    }
    const Block last = BlockAt(c, (blocks - 1) * kBlock);
    // With no tail V is the last plaintext block; with a tail its first bytes are the plaintext
    // tail and its end is the end of the block Y that encryption stole from.
    const Block v = Xor(cipher.D(last), previous);
    if (tail == 0) {
        Append(plain, v);
        return plain;
    }
    // Ciphertext stealing: the tail T and the end of V make the block Q.
    Block q = v;
    // The ciphertext tail holds the first bytes of Y, so writing it over the front of V rebuilds
    // Y, whose decryption XOR previous is the second-last plaintext block.
    for (int i = 0; i < tail; ++i) {
        q[i] = static_cast<std::uint8_t>(c[blocks * kBlock + i]);
    }
    // Plaintext order: the rebuilt full block first, then the tail bytes of V.
    Append(plain, Xor(cipher.D(q), previous));
    Append(plain, v, tail);
    return plain;
}

QByteArray CbcEncrypt(const BlockCipher& cipher, const Block& iv, const QByteArray& p) {
    const qsizetype blocks = p.size() / kBlock;
    const int tail = static_cast<int>(p.size() % kBlock);
    QByteArray out;
    out.reserve(p.size());
    Block previous = iv;
    for (qsizetype i = 0; i + 1 < blocks; ++i) {
        previous = cipher.E(Xor(BlockAt(p, i * kBlock), previous));
        Append(out, previous);
    }
    // Y encrypts the last full plaintext block; with no tail it is written as it is.
    const Block y = cipher.E(Xor(BlockAt(p, (blocks - 1) * kBlock), previous));
    if (tail == 0) {
        Append(out, y);
        return out;
    }
    // The plaintext tail overwrites the front of Y while the end of Y rides in the stolen block,
    // so the output is no longer than the input.
    Block stolen = y;
    for (int i = 0; i < tail; ++i) {
        stolen[i] = static_cast<std::uint8_t>(p[blocks * kBlock + i]);
    }
    Append(out, cipher.E(Xor(stolen, previous)));
    // E.g. 10 plaintext bytes give E(stolen XOR IV) and then Y[0..1], 10 bytes in all.
    Append(out, y, tail);
    return out;
}

// Lenient Base64: whole groups of four only, ending at the first "=";
// characters outside the alphabet count as 0 and never fail.
QByteArray DecodeBase64(const QByteArray& text) {
    // Built once: alphabet characters map to 0..63 and every other byte to 0.
    static const std::array<std::uint8_t, 256> kValues = [] {
        std::array<std::uint8_t, 256> values{};
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::uint8_t i = 0; i < 64; ++i) {
            values[static_cast<std::uint8_t>(alphabet[i])] = i;
        }
        return values;
    }();
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    // A trailing group of fewer than four characters is never read.
    for (qsizetype group = 0; group + 4 <= text.size(); group += 4) {
        std::uint32_t bits = 0;
        int count = 0;
        // count is the number of characters before the first '=' in this group, from 0 to 4.
        while (count < 4 && text[group + count] != '=') {
            bits |= std::uint32_t{kValues[static_cast<std::uint8_t>(text[group + count])]}
                    << (18 - 6 * count);
            ++count;
        }
        // n characters carry 6n bits, enough for n-1 whole bytes: four give three bytes, three
        // give two, two give one.
        for (int i = 0; i < count - 1; ++i) {
            out.append(static_cast<char>((bits >> (16 - 8 * i)) & 0xFF));
        }
        // A group holding '=' ends the decoding; anything after it is ignored.
        if (count < 4) {
            break;
        }
    }
    return out;
}

}  // namespace

QString DecryptCipherText(const QByteArray& cipherText, const QString& passPhrase) {
    const QByteArray z = DecodeBase64(cipherText);
    // At least one byte must follow the 8-byte nonce; e.g. twelve Base64 characters decode to nine
    // bytes, a nonce and one ciphertext byte.
    if (z.size() <= kBlock) {
        return QString();
    }
    const Block iv = BlockAt(z, 0);
    const QByteArray c = z.mid(kBlock);
    const BlockCipher cipher(passPhrase);
    // The ciphertext is exactly as long as the plaintext, so this picks the same mode
    // EncryptPlainText picked.
    const bool shortMessage = c.size() < kBlock;
    return FromUtf16LeBytes(shortMessage ? Cfb8(cipher, iv, c, true) : CbcDecrypt(cipher, iv, c));
}

QString DecodeDBPassword(const QByteArray& cipherText) {
    return DecryptCipherText(cipherText, QString::fromLatin1(kDBPasswordPassPhrase));
}

QByteArray EncryptPlainText(const QString& password, const QString& passPhrase,
                            const QByteArray& nonce) {
    const QByteArray p = Utf16LeBytes(password);
    // An empty password gives an empty stored form, not a nonce alone, and decrypting that form
    // gives the empty text again.
    if (p.isEmpty()) {
        return QByteArray();
    }
    // Checked after the empty case, so an empty password never throws whatever the nonce.
    if (nonce.size() != kBlock) {
        throw std::invalid_argument("EncryptPlainText: the nonce must have 8 bytes");
    }
    const Block iv = BlockAt(nonce, 0);
    const BlockCipher cipher(passPhrase);
    const bool shortMessage = p.size() < kBlock;
    const QByteArray c = shortMessage ? Cfb8(cipher, iv, p, false) : CbcEncrypt(cipher, iv, p);
    // E.g. a 3-character password gives 6 ciphertext bytes, 14 bytes with the nonce, and 20 Base64
    // characters.
    return (nonce + c).toBase64();
}

QByteArray EncodeDBPassword(const QString& password) {
    QByteArray nonce(kBlock, '\0');
    // The eight bytes are filled as two 32-bit words from the system generator.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()),
                                          kBlock / sizeof(quint32));
    return EncryptPlainText(password, QString::fromLatin1(kDBPasswordPassPhrase), nonce);
}

}  // namespace olvek::config
