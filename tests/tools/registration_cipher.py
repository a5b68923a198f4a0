#!/usr/bin/env python3
"""An independent implementation of the registration-file cipher, for interoperability tests.

Usage:
  registration_cipher.py decrypt KEYS.json        encrypted text on stdin -> plaintext on stdout
  registration_cipher.py encrypt KEYS.json NAME   plaintext on stdin -> encrypted text on stdout

KEYS.json is a key list {"keys": {"<name>": "<64 hexadecimal digits>", ...}}.
"""

import base64
import binascii
import json
import os
import sys
import zlib

from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def b64(data):
    return base64.b64encode(data).decode("ascii")


def unb64(text):
    return base64.b64decode(text, validate=True)


def load_keys(path):
    with open(path, encoding="utf-8") as file:
        return {name: bytes.fromhex(value) for name, value in json.load(file)["keys"].items()}


def decrypt(keys, text):
    joined = zlib.decompress(unb64(text.decode("ascii"))).decode("utf-8")
    ciphertext, name, iv, tag = (unb64(part) for part in joined.split(",")[:4])
    return AESGCM(keys[name.decode("utf-8")]).decrypt(iv, ciphertext + tag, None)


def encrypt(keys, name, plaintext):
    iv = os.urandom(16)
    sealed = AESGCM(keys[name]).encrypt(iv, plaintext, None)
    joined = ",".join((b64(sealed[:-16]), b64(name.encode("utf-8")), b64(iv), b64(sealed[-16:])))
    compressor = zlib.compressobj(6, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY)
    return b64(compressor.compress(joined.encode("utf-8")) + compressor.flush()).encode("ascii")


def main(arguments):
    data = sys.stdin.buffer.read()
    try:
        keys = load_keys(arguments[1])
        if arguments[0] == "decrypt" and len(arguments) == 2:
            result = decrypt(keys, data)
        elif arguments[0] == "encrypt" and len(arguments) == 3:
            result = encrypt(keys, arguments[2], data)
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (ValueError, KeyError, binascii.Error, zlib.error) as error:
        print(f"registration_cipher: {type(error).__name__}: {error}", file=sys.stderr)
        return 1
    except Exception as error:  # InvalidTag has no message of its own
        print(f"registration_cipher: {type(error).__name__}", file=sys.stderr)
        return 1
    sys.stdout.buffer.write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
