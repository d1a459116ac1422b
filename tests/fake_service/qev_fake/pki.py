"""The test PKI: the CA and server certificate of a work directory, the client certificates that
the issue_cert command makes, and RSA-SHA1 signature checks."""

import base64
import datetime
import fcntl
import glob
import ipaddress
import os
import re
import secrets

from cryptography import x509
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.hazmat.primitives.serialization import pkcs12
from cryptography.x509.oid import NameOID

from .protocol import text_arg


def serial_text(cert):
    # Serials of more than 8 octets have no text form on the client side either.
    return str(cert.serial_number & 0xFFFFFFFFFFFFFFFF)


def _write_atomic(path, data):
    tmp = f"{path}.{os.getpid()}.tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def _key_pem(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def _now():
    return datetime.datetime.now(datetime.timezone.utc)


def ensure_server_pki(workdir, server_name=None):
    """The test CA and the server certificate, made once per work directory. With server_name the
    server certificate is for DNS:<server_name> only."""
    server = f"server-{server_name}" if server_name else "server"
    paths = {name: os.path.join(workdir, name) for name in ("ca.pem", "ca.key")}
    paths.update({f"server.{ext}": os.path.join(workdir, f"{server}.{ext}") for ext in ("pem", "key")})
    with open(os.path.join(workdir, ".pki.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(paths["ca.pem"]) and os.path.exists(paths["ca.key"]):
            ca_cert = x509.load_pem_x509_certificate(open(paths["ca.pem"], "rb").read())
            ca_key = serialization.load_pem_private_key(open(paths["ca.key"], "rb").read(), None)
        else:
            ca_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
            name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "Fake Trading Service Test CA")])
            ca_cert = (x509.CertificateBuilder()
                       .subject_name(name).issuer_name(name)
                       .public_key(ca_key.public_key())
                       .serial_number(x509.random_serial_number())
                       .not_valid_before(_now() - datetime.timedelta(days=1))
                       .not_valid_after(_now() + datetime.timedelta(days=3650))
                       .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
                       .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                                    key_encipherment=False, data_encipherment=False,
                                                    key_agreement=False, key_cert_sign=True, crl_sign=True,
                                                    encipher_only=False, decipher_only=False), critical=True)
                       .sign(ca_key, hashes.SHA256()))
            _write_atomic(paths["ca.key"], _key_pem(ca_key))
            _write_atomic(paths["ca.pem"], ca_cert.public_bytes(serialization.Encoding.PEM))
            # signed by the CA they replace
            for stale in glob.glob(os.path.join(workdir, "server*.*")) + glob.glob(os.path.join(workdir, "client-*.*")):
                os.remove(stale)
        if not (os.path.exists(paths["server.pem"]) and os.path.exists(paths["server.key"])):
            key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
            cert = (x509.CertificateBuilder()
                    .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, server_name or "localhost")]))
                    .issuer_name(ca_cert.subject)
                    .public_key(key.public_key())
                    .serial_number(x509.random_serial_number())
                    .not_valid_before(_now() - datetime.timedelta(days=1))
                    .not_valid_after(_now() + datetime.timedelta(days=825))
                    .add_extension(x509.SubjectAlternativeName(
                        [x509.DNSName(server_name)] if server_name else
                        [x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                        critical=False)
                    .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
                    .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]),
                                   critical=False)
                    .sign(ca_key, hashes.SHA256()))
            _write_atomic(paths["server.key"], _key_pem(key))
            _write_atomic(paths["server.pem"], cert.public_bytes(serialization.Encoding.PEM))
    return paths, ca_cert, ca_key


def issued_dir(workdir):
    """Where this process puts the certificates it issues; removed when it exits."""
    path = os.path.join(workdir, f"issued-{os.getpid()}")
    os.makedirs(path, exist_ok=True)
    return path


def issue_client_cert(workdir, ca_cert, ca_key, args):
    """The issue_cert command. A request that names only a personal ID gets the one certificate of
    that ID in the work directory (plain_client_cert); any option makes a certificate of its own."""
    personal_id = text_arg(args, "personal_id")
    if set(args) == {"personal_id"} and PLAIN_ID.fullmatch(personal_id):
        return plain_client_cert(workdir, ca_cert, ca_key, personal_id)
    p12, cert = _client_cert(ca_cert, ca_key, args)
    name = os.path.basename(args.get("file") or f"{personal_id}-{cert.serial_number}.p12")
    path = os.path.join(issued_dir(workdir), name)
    _write_atomic(path, p12)
    return _issued(path, cert)


# Personal IDs that name a file of the work directory.
PLAIN_ID = re.compile(r"[A-Za-z0-9_-]{1,64}")


def plain_client_cert(workdir, ca_cert, ca_key, personal_id):
    """The certificate of personal_id with the default options, made once per work directory under
    its lock and reused by every later request and service process: making its RSA key costs more
    than the rest of a test's login. A certificate of another CA, or near its end, is made anew."""
    p12_path, pem_path = (os.path.join(workdir, f"client-{personal_id}.{ext}") for ext in ("p12", "pem"))
    with open(os.path.join(workdir, ".pki.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            with open(pem_path, "rb") as f:
                cert = x509.load_pem_x509_certificate(f.read())
            if os.path.exists(p12_path) and _signed_by(cert, ca_cert) and cert.not_valid_after > _now().replace(
                    tzinfo=None) + datetime.timedelta(days=30):
                return _issued(p12_path, cert)
        except (OSError, ValueError):
            pass
        p12, cert = _client_cert(ca_cert, ca_key, {"personal_id": personal_id})
        _write_atomic(p12_path, p12)
        _write_atomic(pem_path, cert.public_bytes(serialization.Encoding.PEM))
        return _issued(p12_path, cert)


def _signed_by(cert, ca_cert):
    try:
        ca_cert.public_key().verify(cert.signature, cert.tbs_certificate_bytes, padding.PKCS1v15(),
                                    cert.signature_hash_algorithm)
    except InvalidSignature:
        return False
    return True


def _issued(path, cert):
    return {"p12_path": path, "cert_pem": cert.public_bytes(serialization.Encoding.PEM).decode(),
            "serial_text": serial_text(cert)}


def _client_cert(ca_cert, ca_key, args):
    """The PKCS#12 file and the certificate that the issue_cert arguments ask for."""
    personal_id = text_arg(args, "personal_id")
    password = args.get("password", personal_id)
    cn = args.get("cn", personal_id)
    serial = args.get("serial") or secrets.randbits(62) + 1
    if args.get("key", "rsa") == "ec":
        key = ec.generate_private_key(ec.SECP256R1())
    else:
        key = rsa.generate_private_key(public_exponent=65537, key_size=int(args.get("bits", 2048)))
    if args.get("not_after") is not None:
        not_after = datetime.datetime.fromtimestamp(int(args["not_after"]), datetime.timezone.utc)
    else:
        not_after = _now() + datetime.timedelta(days=int(args.get("days", 365)))
    not_before = min(_now(), not_after) - datetime.timedelta(days=30)
    subject = x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "TW"),
                         x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Fake Trading Service"),
                         x509.NameAttribute(NameOID.COMMON_NAME, cn)])
    cert = (x509.CertificateBuilder()
            .subject_name(subject).issuer_name(ca_cert.subject)
            .public_key(key.public_key())
            .serial_number(int(serial))
            .not_valid_before(not_before).not_valid_after(not_after)
            .sign(ca_key, hashes.SHA256()))
    if args.get("legacy"):
        encryption = (serialization.PrivateFormat.PKCS12.encryption_builder()
                      .kdf_rounds(2048)
                      .key_cert_algorithm(pkcs12.PBES.PBESv1SHA1And3KeyTripleDESCBC)
                      .hmac_hash(hashes.SHA1())
                      .build(password.encode()))
    else:
        encryption = serialization.BestAvailableEncryption(password.encode())
    return pkcs12.serialize_key_and_certificates(cn.encode(), key, cert, [ca_cert], encryption), cert


def verify_rsa_sha1(cert, signature_b64, text):
    """None when the signature is good, else the reason."""
    if not isinstance(signature_b64, str):
        return "signature is not a text"
    try:
        signature = base64.b64decode(signature_b64, validate=True)
    except ValueError:
        return "signature is not base64"
    key = cert.public_key()
    if not isinstance(key, rsa.RSAPublicKey):
        return "certificate key is not RSA"
    try:
        key.verify(signature, text.encode(), padding.PKCS1v15(), hashes.SHA1())
    except InvalidSignature:
        return "signature does not verify"
    return None
