#!/usr/bin/python3
"""An independent RFC 5849 signer (Debian's python3-oauthlib) for the OAuth tests.

Reads one signed request from the file named by its argument, one field per line: the
method, the URL, the form body, the Authorization header, the consumer secret and the
token secret. Recomputes the HMAC-SHA1 signature from the request as a service provider
does (the header's oauth parameters but the realm and the signature, the URL's query, the
form body) and prints the signature base string, then the signature.
"""
import sys
from urllib.parse import urlparse

from oauthlib.oauth1.rfc5849 import signature


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        method, uri, body, authorization, consumer_secret, token_secret = f.read().split("\n")[:6]
    params = signature.collect_parameters(
        uri_query=urlparse(uri).query, body=body, headers={"Authorization": authorization},
        exclude_oauth_signature=True, with_realm=False)
    base = signature.signature_base_string(
        method, signature.base_string_uri(uri), signature.normalize_parameters(params))
    print(base)
    print(signature.sign_hmac_sha1(base, consumer_secret, token_secret))


if __name__ == "__main__":
    main()
