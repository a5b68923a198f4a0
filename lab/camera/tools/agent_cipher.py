#!/usr/bin/env python3
"""The agent's registration-file cipher, written on its own from the file format.

    agent_cipher.py encrypt --keys KEYS.json [--key-name N]   < plain text   > encrypted form
    agent_cipher.py decrypt --keys KEYS.json                   < encrypted form > plain text

Encrypted form: base64( zlib( "C,K,N,T" ) ), each part base64: C the AES-256-GCM ciphertext,
K the key name, N a 16-byte vector, T the 16-byte tag. KEYS.json is {"keys": {"1": "<hex>"}}.
Tests use it to make and read agent data without the app's code or the lab's C++ code.
"""
import argparse
import base64
import binascii
import json
import os
import secrets
import sys
import zlib

from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def load_keys(path):
    with open(path, encoding="utf-8") as f:
        table = json.load(f)["keys"]
    return {name: bytes.fromhex(value) for name, value in table.items() if value is not None}


def encrypt(plain, keys, key_name=None):
    if key_name is None:
        key_name = str(secrets.randbelow(4) + 1)
    iv = os.urandom(16)
    sealed = AESGCM(keys[key_name]).encrypt(iv, plain, None)
    cipher_text, tag = sealed[:-16], sealed[-16:]
    joined = b",".join(base64.b64encode(part)
                       for part in (cipher_text, key_name.encode(), iv, tag))
    compressor = zlib.compressobj(6, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY)
    return base64.b64encode(compressor.compress(joined) + compressor.flush())


def decrypt(encrypted, keys):
    joined = zlib.decompress(base64.b64decode(encrypted, validate=True)).decode("utf-8")
    parts = joined.split(",")
    if len(parts) < 4:
        raise ValueError("fewer than four parts")
    cipher_text, key_name, iv, tag = (base64.b64decode(p, validate=True) for p in parts[:4])
    return AESGCM(keys[key_name.decode("utf-8")]).decrypt(iv, cipher_text + tag, None)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=["encrypt", "decrypt"])
    parser.add_argument("--keys", required=True)
    parser.add_argument("--key-name")
    args = parser.parse_args()
    keys = load_keys(args.keys)
    data = sys.stdin.buffer.read()
    try:
        if args.command == "encrypt":
            sys.stdout.buffer.write(encrypt(data, keys, args.key_name))
        else:
            sys.stdout.buffer.write(decrypt(data, keys))
    except (KeyError, ValueError, binascii.Error, zlib.error) as error:
        print(f"agent_cipher: {args.command} failed: {error!r}", file=sys.stderr)
        return 1
    except Exception as error:  # the tag check of AESGCM raises InvalidTag
        print(f"agent_cipher: {args.command} failed: {type(error).__name__}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
