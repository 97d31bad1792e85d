#!/bin/bash
# Makes the signing fixtures of the update window's tests: a test root and, under it, a code
# signing certificate for the configured publisher and one for another publisher; a second root
# (never trusted) with a certificate of the configured publisher's name; and from one program,
# copies that are unsigned, signed by each of them, and signed then changed.
#   gen_signed.sh PROGRAM.exe OUT_DIR "PUBLISHER NAME"
# Out: test-root.der (the root a test trusts), setup-unsigned.exe, setup-signed.exe,
# setup-other.exe, setup-untrusted.exe, setup-tampered.exe.
set -euo pipefail
program=$1
out=$2
publisher=$3
work=$out/pki
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# Test keys only, made fresh for every build and used for nothing else.
cat > ca.ext <<EOT
basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash
EOT
cat > leaf.ext <<EOT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EOT

root() {  # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.crt" -days 3650 \
    -subj "/CN=$2" -sha256 -extensions v3_ca -addext "keyUsage=critical,keyCertSign,cRLSign" \
    2>/dev/null
}
leaf() {  # name subject issuer
  openssl req -new -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" \
    2>/dev/null
  openssl x509 -req -in "$1.csr" -CA "$3.crt" -CAkey "$3.key" -CAcreateserial -out "$1.crt" \
    -days 3650 -sha256 -extfile leaf.ext 2>/dev/null
}
sign() {  # name input output
  osslsigncode sign -certs "$1.crt" -key "$1.key" -h sha256 -n "Setup" -in "$2" -out "$3" \
    >/dev/null
}

root root "Veloro Test Root"
root stranger "Stranger Test Root"
leaf publisher "$publisher" root
leaf other "Other Publisher" root
leaf impostor "$publisher" stranger

openssl x509 -in root.crt -outform DER -out "$out/test-root.der"
cp "$program" "$out/setup-unsigned.exe"
sign publisher "$program" "$out/setup-signed.exe"
sign other "$program" "$out/setup-other.exe"
sign impostor "$program" "$out/setup-untrusted.exe"
# One byte of the DOS stub's text changed after signing: the stub is part of the signed hash.
cp "$out/setup-signed.exe" "$out/setup-tampered.exe"
printf 'X' | dd of="$out/setup-tampered.exe" bs=1 seek=80 conv=notrunc status=none
