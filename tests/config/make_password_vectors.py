#!/usr/bin/env python3
"""Prints known-answer stored passwords for PasswordTest.cpp.

An implementation of the stored form written apart from config/uEDCode.cpp:
only the Blowfish block function comes from outside, OpenSSL's libcrypto
through ctypes (BF_set_key takes the 20-byte key as it is; the command line
tool would cut it to 16 bytes). SHA-1, Base64, UTF-16LE and both chaining
modes are done here. Each vector is also decoded again by the inverse, so a
printed vector at least round-trips through this script.

Run once; its output is kept beside it as password_vectors.txt and the
tables in PasswordTest.cpp are copied from that.
"""

import base64
import ctypes
import ctypes.util
import hashlib

DEVELOPMENT_PASS_PHRASE = (
    "67CB6011-DA9C-12A4-7177-D25FB424AC28-6D74F41D-2867-A5A4-245D-135FC9114442-764D3C3F-80F4-87F3-"
    "FDB8-C3E21C55B920-D42BF38F-E468-CACC-2F55-018429461F03-532A1574-8EAF-FA61-09C2-6A1C01220834-"
    "48668933-5D1B6E3521C0-E91B7FBE1CA8"
)

# (nonce, password): the lengths that take each path. 1 and 3 characters are
# below one block (8-bit CFB), 4 is one whole block, 5 and 9 steal (n = 1 and
# 2, L = 2), 12 is three whole blocks; the Chinese one (7 characters, 14
# bytes) steals with L = 6.
CASES = [
    ("0001020304050607", "a"),
    ("f0e1d2c3b4a59687", "pw!"),
    ("0000000000000000", "root"),
    ("1122334455667788", "abcde"),
    ("8877665544332211", "Passw0rd!"),
    ("a5a5a5a5a5a5a5a5", "mariadb-2024"),
    ("0102030405060708", "数据库密码测试"),
]

# (pass phrase, nonce, password) under pass phrases at the edges of the key
# rule: 28 characters (56 UTF-16LE bytes: the phrase is the key), 29
# characters (58 bytes: its SHA-1 digest is) and the empty phrase (the digest
# of nothing).
PHRASE_CASES = [
    ("0123456789abcdefghijklmnopqr", "0001020304050607", "root"),
    ("0123456789abcdefghijklmnopqrs", "0001020304050607", "root"),
    ("", "0001020304050607", "root"),
]

BLOCK = 8
BF_KEY_SIZE = (18 + 4 * 256) * 4  # P-array and S-boxes of 32-bit words

_libcrypto = ctypes.CDLL(ctypes.util.find_library("crypto"))


class Blowfish:
    def __init__(self, key: bytes):
        self._schedule = ctypes.create_string_buffer(BF_KEY_SIZE)
        _libcrypto.BF_set_key(self._schedule, len(key), key)

    def _block(self, block: bytes, encrypt: int) -> bytes:
        assert len(block) == BLOCK
        out = ctypes.create_string_buffer(BLOCK)
        _libcrypto.BF_ecb_encrypt(block, out, self._schedule, encrypt)
        return out.raw

    def E(self, block: bytes) -> bytes:
        return self._block(block, 1)

    def D(self, block: bytes) -> bytes:
        return self._block(block, 0)


def xor(a: bytes, b: bytes) -> bytes:
    return bytes(x ^ y for x, y in zip(a, b))


def key_of(pass_phrase: str) -> bytes:
    phrase = pass_phrase.encode("utf-16-le")
    return phrase if 1 <= len(phrase) <= 56 else hashlib.sha1(phrase).digest()


def encode(password: str, pass_phrase: str, nonce: bytes) -> str:
    p = password.encode("utf-16-le")
    if not p:
        return ""
    bf = Blowfish(key_of(pass_phrase))
    if len(p) < BLOCK:
        # 8-bit CFB: the register shifts in each ciphertext byte.
        register, c = nonce, bytearray()
        for byte in p:
            out = byte ^ bf.E(register)[0]
            c.append(out)
            register = register[1:] + bytes([out])
        return base64.b64encode(nonce + bytes(c)).decode("ascii")
    n, tail = divmod(len(p), BLOCK)
    blocks = [p[i * BLOCK:(i + 1) * BLOCK] for i in range(n)]
    previous, c = nonce, b""
    for block in blocks[:-1]:
        previous = bf.E(xor(block, previous))
        c += previous
    y = bf.E(xor(blocks[-1], previous))
    if tail == 0:
        c += y
    else:
        # Ciphertext stealing: both last encipherings chain from C(n-1).
        stolen = p[n * BLOCK:] + y[tail:]
        c += bf.E(xor(stolen, previous)) + y[:tail]
    return base64.b64encode(nonce + c).decode("ascii")


def decode(stored: str, pass_phrase: str) -> str:
    z = base64.b64decode(stored)
    if len(z) <= BLOCK:
        return ""
    iv, c = z[:BLOCK], z[BLOCK:]
    bf = Blowfish(key_of(pass_phrase))
    if len(c) < BLOCK:
        register, p = iv, bytearray()
        for byte in c:
            p.append(byte ^ bf.E(register)[0])
            register = register[1:] + bytes([byte])
        return bytes(p).decode("utf-16-le")
    n, tail = divmod(len(c), BLOCK)
    blocks = [c[i * BLOCK:(i + 1) * BLOCK] for i in range(n)]
    previous, p = iv, b""
    for block in blocks[:-1]:
        p += xor(bf.D(block), previous)
        previous = block
    v = xor(bf.D(blocks[-1]), previous)
    if tail == 0:
        p += v
    else:
        q = c[n * BLOCK:] + v[tail:]
        p += xor(bf.D(q), previous) + v[:tail]
    return p[: len(p) // 2 * 2].decode("utf-16-le")


def main() -> None:
    # The published vector: the block function is Blowfish with the whole key.
    assert Blowfish(b"abcdefgh").E(b"12345678").hex().upper() == "EE69A226ED1C0939"
    assert key_of(DEVELOPMENT_PASS_PHRASE).hex() == "0497a522dcbe2e0767d673d1d0c5bd41c1206476"
    print("# nonce (hex) | password (UTF-8) | stored form, under the development pass phrase")
    for nonce_hex, password in CASES:
        stored = encode(password, DEVELOPMENT_PASS_PHRASE, bytes.fromhex(nonce_hex))
        assert decode(stored, DEVELOPMENT_PASS_PHRASE) == password
        print(f"{nonce_hex} | {password} | {stored}")
    print('# "pass phrase" | nonce (hex) | password (UTF-8) | stored form')
    for pass_phrase, nonce_hex, password in PHRASE_CASES:
        stored = encode(password, pass_phrase, bytes.fromhex(nonce_hex))
        assert decode(stored, pass_phrase) == password
        print(f'"{pass_phrase}" | {nonce_hex} | {password} | {stored}')


if __name__ == "__main__":
    main()
