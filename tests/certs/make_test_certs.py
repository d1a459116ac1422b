#!/usr/bin/python3
"""Writes the test PKI into the directory named on the command line.

Files (password "secret" unless noted):
  ca.pem                      test CA that signs everything below
  server.pem, server.key      TLS server for 127.0.0.1 / localhost
  client.pem, client.key      the client certificate (CN=A123456789, serial 1) and its RSA key
  client.p12                  client cert + key, PBES2/AES-256 (modern)
  client_legacy.p12           the same, RC2-40 certificates + 3DES key (needs the legacy provider)
  client_idpass.p12           the same, password "A123456789" (the personal ID)
  expired.p12                 notAfter 2021-03-31 15:59:59 UTC
  other_subject.p12           CN=B987654321
  multi_rdn.p12               C=TW, O="Dorvi, Ltd", OU=Desk+CN=A123456789X
  ec.p12                      an EC key instead of RSA
  serial8.p12, serial9.p12    serials of 8 and 9 content octets
  serial_max.p12              serial 2^64-1 (9 octets, the first a sign pad)
  cert_only.p12               no key bag
  key_only.p12                no certificate bag
  not_pkcs12.pem              a PEM text, not PKCS#12
"""
import datetime
import os
import subprocess
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

PASSWORD = b"secret"
PERSONAL_ID = "A123456789"
START = datetime.datetime(2020, 1, 1)
END = datetime.datetime(2049, 12, 31, 15, 59, 59)


def name(*attrs):
    return x509.Name([x509.RelativeDistinguishedName([x509.NameAttribute(oid, value)]) for oid, value in attrs])


def subject_for(cn):
    return name((NameOID.COUNTRY_NAME, "TW"), (NameOID.ORGANIZATION_NAME, "Dorvi Test"), (NameOID.COMMON_NAME, cn))


def issue(subject, public_key, ca_key, ca_name, serial, not_after=END, ca=False, server=False):
    b = (x509.CertificateBuilder().subject_name(subject).issuer_name(ca_name).public_key(public_key)
         .serial_number(serial).not_valid_before(START).not_valid_after(not_after)
         .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if ca:
        b = b.add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False), critical=True)
        b = b.add_extension(x509.SubjectKeyIdentifier.from_public_key(public_key), critical=False)
    else:
        b = b.add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()), critical=False)
    if server:
        b = b.add_extension(x509.SubjectAlternativeName(
            [x509.DNSName("localhost"), x509.IPAddress(__import__("ipaddress").ip_address("127.0.0.1"))]),
            critical=False)
        b = b.add_extension(x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
    return b.sign(ca_key, hashes.SHA256())


def pem_key(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def modern(password):
    return (serialization.PrivateFormat.PKCS12.encryption_builder()
            .key_cert_algorithm(pkcs12.PBES.PBESv2SHA256AndAES256CBC)
            .hmac_hash(hashes.SHA256()).build(password))


def main(out):
    os.makedirs(out, exist_ok=True)

    def write(file, data):
        with open(os.path.join(out, file), "wb") as f:
            f.write(data)

    def p12(file, key, cert, password=PASSWORD):
        write(file, pkcs12.serialize_key_and_certificates(b"client", key, cert, [ca_cert], modern(password)))

    ca_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    ca_name = name((NameOID.COUNTRY_NAME, "TW"), (NameOID.ORGANIZATION_NAME, "Dorvi Test"),
                   (NameOID.COMMON_NAME, "Dorvi Test CA"))
    ca_cert = issue(ca_name, ca_key.public_key(), ca_key, ca_name, 1000, ca=True)
    write("ca.pem", ca_cert.public_bytes(serialization.Encoding.PEM))

    server_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    server_cert = issue(name((NameOID.COMMON_NAME, "127.0.0.1")), server_key.public_key(), ca_key, ca_name, 2000,
                        server=True)
    write("server.pem", server_cert.public_bytes(serialization.Encoding.PEM))
    write("server.key", pem_key(server_key))

    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    client = issue(subject_for(PERSONAL_ID), key.public_key(), ca_key, ca_name, 1)
    write("client.pem", client.public_bytes(serialization.Encoding.PEM))
    write("client.key", pem_key(key))
    p12("client.p12", key, client)
    p12("client_idpass.p12", key, client, PERSONAL_ID.encode())
    subprocess.run(["openssl", "pkcs12", "-export", "-legacy", "-name", "client",
                    "-in", os.path.join(out, "client.pem"), "-inkey", os.path.join(out, "client.key"),
                    "-certfile", os.path.join(out, "ca.pem"), "-passout", "pass:secret",
                    "-out", os.path.join(out, "client_legacy.p12")], check=True)

    p12("expired.p12", key,
        issue(subject_for(PERSONAL_ID), key.public_key(), ca_key, ca_name, 2,
              not_after=datetime.datetime(2021, 3, 31, 15, 59, 59)))
    p12("other_subject.p12", key, issue(subject_for("B987654321"), key.public_key(), ca_key, ca_name, 3))
    multi = x509.Name([
        x509.RelativeDistinguishedName([x509.NameAttribute(NameOID.COUNTRY_NAME, "TW")]),
        x509.RelativeDistinguishedName([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Dorvi, Ltd")]),
        x509.RelativeDistinguishedName([x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, "Desk"),
                                        x509.NameAttribute(NameOID.COMMON_NAME, PERSONAL_ID + "X")]),
    ])
    p12("multi_rdn.p12", key, issue(multi, key.public_key(), ca_key, ca_name, 4))

    ec_key = ec.generate_private_key(ec.SECP256R1())
    p12("ec.p12", ec_key, issue(subject_for(PERSONAL_ID), ec_key.public_key(), ca_key, ca_name, 5))

    p12("serial8.p12", key, issue(subject_for(PERSONAL_ID), key.public_key(), ca_key, ca_name, 0x0102030405060708))
    p12("serial9.p12", key, issue(subject_for(PERSONAL_ID), key.public_key(), ca_key, ca_name, 0x010203040506070809))
    p12("serial_max.p12", key, issue(subject_for(PERSONAL_ID), key.public_key(), ca_key, ca_name, 2**64 - 1))

    write("cert_only.p12", pkcs12.serialize_key_and_certificates(b"client", None, client, None, modern(PASSWORD)))
    write("key_only.p12", pkcs12.serialize_key_and_certificates(b"client", key, None, None, modern(PASSWORD)))
    write("not_pkcs12.pem", client.public_bytes(serialization.Encoding.PEM))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_test_certs.py OUTPUT_DIR")
    main(sys.argv[1])
