#!/usr/bin/env python3
"""Prints the Digest Authorization value for the given inputs, computed with hashlib alone.

digest_authorization.py USER REALM PASSWORD METHOD URI NONCE NC CNONCE QOP OPAQUE
OPAQUE "-" means the challenge carried none. The camera client's own computation is checked
against this one.
"""
import hashlib
import sys

user, realm, password, method, uri, nonce, nc, cnonce, qop, opaque = sys.argv[1:]


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def quoted(text):
    """The inside of an HTTP quoted-string: quote and backslash escaped."""
    return text.replace("\\", "\\\\").replace('"', '\\"')


ha1 = md5(f"{user}:{realm}:{password}")
ha2 = md5(f"{method}:{uri}")
response = md5(f"{ha1}:{nonce}:{nc}:{cnonce}:{qop}:{ha2}")
value = (f'Digest username="{quoted(user)}", realm="{quoted(realm)}", qop="{quoted(qop)}", '
         f'nonce="{quoted(nonce)}", algorithm="MD5", cnonce="{cnonce}", nc="{nc}", '
         f'uri="{quoted(uri)}", response="{response}"')
if opaque != "-":
    value += f', opaque="{quoted(opaque)}"'
sys.stdout.write(value)
