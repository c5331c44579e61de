#include "config/uEDCode.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace olvek::config {
namespace {

const QString kDevelopmentPassPhrase = QStringLiteral(
    "67CB6011-DA9C-12A4-7177-D25FB424AC28-6D74F41D-2867-A5A4-245D-135FC9114442-764D3C3F-80F4-87F3-"
    "FDB8-C3E21C55B920-D42BF38F-E468-CACC-2F55-018429461F03-532A1574-8EAF-FA61-09C2-6A1C01220834-"
    "48668933-5D1B6E3521C0-E91B7FBE1CA8");
const QByteArray kNonce = QByteArray::fromHex("0001020304050607");

// A text whose UTF-16LE bytes are exactly the given even number of bytes.
QString FromUtf16Le(const QByteArray& bytes) {
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        text.append(QChar(char16_t(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8)));
    }
    return text;
}

TEST(PasswordTest, KeyIsSha1OfTheUtf16PassPhrase) {
    // Digest of the development pass phrase's UTF-16LE bytes, computed apart.
    EXPECT_EQ(PassPhraseKey(kDevelopmentPassPhrase).toHex(),
              QByteArray("0497a522dcbe2e0767d673d1d0c5bd41c1206476"));
    // Up to 56 bytes the phrase itself is the key.
    EXPECT_EQ(PassPhraseKey(QStringLiteral("ab")), QByteArray("a\0b\0", 4));
}

TEST(PasswordTest, BlowfishBlockMatchesPublishedVector) {
    // Key bytes "abcdefgh", a zero IV and one whole block "12345678": the single
    // CBC block is then E("12345678").
    const QString passPhrase = FromUtf16Le("abcdefgh");
    const QString password = FromUtf16Le("12345678");
    const QByteArray stored = EncryptPlainText(password, passPhrase, QByteArray(8, '\0'));
    EXPECT_EQ(QByteArray::fromBase64(stored).mid(8).toHex().toUpper(),
              QByteArray("EE69A226ED1C0939"));
    EXPECT_EQ(DecryptCipherText(stored, passPhrase), password);
}

// Stored forms made by an implementation written apart from ours
// (make_password_vectors.py, output kept in password_vectors.txt): a mistake
// made the same way in both directions of our code still fails here.
TEST(PasswordTest, KnownStoredFormsDecodeAndEncodeAlike) {
    const struct {
        const char* path;
        const char* nonce;
        const char* password;
        const char* stored;
    } cases[] = {
        {"CFB, 1 character", "0001020304050607", "a", "AAECAwQFBgcdsw=="},
        {"CFB, 3 characters", "f0e1d2c3b4a59687", "pw!", "8OHSw7Sllodt1A0sTX8="},
        {"one block", "0000000000000000", "root", "AAAAAAAAAADP30D1QTur2w=="},
        {"stealing, n=1 L=2", "1122334455667788", "abcde", "ESIzRFVmd4hQwoLcbTq4Q6sc"},
        {"stealing, n=2 L=2", "8877665544332211", "Passw0rd!",
         "iHdmVUQzIhHeNWpKPmSIpxBtCl1pa+UXqGc="},
        {"three blocks", "a5a5a5a5a5a5a5a5", "mariadb-2024",
         "paWlpaWlpaW09nMnet7lz4V7NuMYdJpMabLC0oWg3TU="},
        {"stealing, n=1 L=6, Chinese", "0102030405060708", "数据库密码测试",
         "AQIDBAUGBwiQreuLHuyN7c5TdYa3cQ=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString password = QString::fromUtf8(c.password);
        EXPECT_EQ(DecryptCipherText(c.stored, kDevelopmentPassPhrase), password);
        EXPECT_EQ(EncryptPlainText(password, kDevelopmentPassPhrase, QByteArray::fromHex(c.nonce)),
                  QByteArray(c.stored));
    }
}

// The key rule at its edges, with stored forms from the same separate
// implementation: a phrase of 28 characters (56 bytes) is its own key; one
// of 29 characters (58 bytes) and the empty phrase give way to their SHA-1
// digests. A UTF-16 phrase has an even number of bytes, so 57 never occurs.
TEST(PasswordTest, KeysAtTheEdgesOfThePassPhraseRule) {
    const struct {
        const char* passPhrase;
        qsizetype keySize;
        const char* stored;
    } cases[] = {
        {"0123456789abcdefghijklmnopqr", 56, "AAECAwQFBgdFVEDA/zuAjQ=="},
        {"0123456789abcdefghijklmnopqrs", 20, "AAECAwQFBgeQCqqUd7XMmw=="},
        {"", 20, "AAECAwQFBgcBfPAfacAqDg=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.passPhrase);
        const QString passPhrase = QString::fromLatin1(c.passPhrase);
        EXPECT_EQ(PassPhraseKey(passPhrase).size(), c.keySize);
        EXPECT_EQ(EncryptPlainText(QStringLiteral("root"), passPhrase, kNonce),
                  QByteArray(c.stored));
        EXPECT_EQ(DecryptCipherText(c.stored, passPhrase), QStringLiteral("root"));
    }
}

// The nonce is the first block of the stored form: any other length would
// make a form that no reader can take apart.
TEST(PasswordTest, ANonceOfOtherThanEightBytesIsRefused) {
    for (const qsizetype size : {0, 7, 9}) {
        SCOPED_TRACE(size);
        try {
            EncryptPlainText(QStringLiteral("root"), kDevelopmentPassPhrase,
                             QByteArray(size, '\x5A'));
            ADD_FAILURE() << "encoded";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "EncryptPlainText: the nonce must have 8 bytes");
        }
    }
}

TEST(PasswordTest, StoredFormShapes) {
    struct Case {
        int characters;
        qsizetype storedLength;
        qsizetype padding;
    };
    // 1 character: CFB; 4: one CBC block; 5: stealing with n=1, L=2;
    // 8: two blocks; 9: stealing with n=2, L=2.
    for (const Case& c :
         {Case{1, 16, 2}, Case{4, 24, 2}, Case{5, 24, 0}, Case{8, 32, 0}, Case{9, 36, 1}}) {
        SCOPED_TRACE(c.characters);
        const QString password(c.characters, QLatin1Char('p'));
        const QByteArray stored = EncryptPlainText(password, kDevelopmentPassPhrase, kNonce);
        EXPECT_EQ(stored.size(), c.storedLength);
        EXPECT_EQ(stored.count('='), c.padding) << stored.constData();
        EXPECT_EQ(QByteArray::fromBase64(stored).size(), 8 + 2 * c.characters);
        EXPECT_EQ(DecryptCipherText(stored, kDevelopmentPassPhrase), password);
    }
}

TEST(PasswordTest, RoundTripsEveryLength) {
    const QString alphabet = QStringLiteral("aZ9#密码é") + QString::fromUtf8("\xF0\x9F\x98\x80");
    for (int length = 0; length <= 40; ++length) {
        QString password;
        for (int i = 0; i < length; ++i) {
            password.append(alphabet[i % alphabet.size()]);
        }
        SCOPED_TRACE(length);
        EXPECT_EQ(DecodeDBPassword(EncodeDBPassword(password)), password);
    }
}

TEST(PasswordTest, EncodingDependsOnlyOnNonceAndPhrase) {
    const QString password = QStringLiteral("secret-password");
    EXPECT_EQ(EncryptPlainText(password, kDevelopmentPassPhrase, kNonce),
              EncryptPlainText(password, kDevelopmentPassPhrase, kNonce));
    EXPECT_NE(EncodeDBPassword(password), EncodeDBPassword(password));
    const QByteArray stored = EncryptPlainText(password, kDevelopmentPassPhrase, kNonce);
    EXPECT_NE(DecryptCipherText(stored, QStringLiteral("another phrase")), password);
}

TEST(PasswordTest, DamagedStoredFormsNeverFail) {
    const QByteArray nonceOnly = kNonce.toBase64();  // 12 characters
    ASSERT_EQ(nonceOnly.size(), 12);
    EXPECT_EQ(DecodeDBPassword(""), QString());
    EXPECT_EQ(DecodeDBPassword(nonceOnly), QString());
    EXPECT_EQ(DecodeDBPassword("QQ=="), QString());

    const QByteArray stored =
        EncryptPlainText(QStringLiteral("abcdefghi"), kDevelopmentPassPhrase, kNonce);
    // One to three characters beyond whole groups are ignored.
    for (const char* extra : {"A", "AB", "ABC"}) {
        EXPECT_EQ(DecryptCipherText(stored + extra, kDevelopmentPassPhrase),
                  QStringLiteral("abcdefghi"));
    }
    // Decoding ends at the first "=".
    EXPECT_EQ(DecryptCipherText(stored + "====AAAA", kDevelopmentPassPhrase),
              QStringLiteral("abcdefghi"));
    // Characters outside the alphabet decode to something, without failing;
    // an odd plaintext length drops its last byte.
    for (const QByteArray& odd :
         {QByteArray("!!!!@@@@####$$$$%%%%"), QByteArray("AAAAAAAAAAAA\x80\xFF**"),
          QByteArray("AAAAAAAAAAAAAAA=")}) {
        EXPECT_NO_THROW(DecodeDBPassword(odd));
    }
    EXPECT_EQ(DecodeDBPassword("AAAAAAAAAAAAAAA=").size(), 1);  // 11 bytes: 3 of payload
}

}  // namespace
}  // namespace olvek::config
