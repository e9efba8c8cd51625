#!/usr/bin/python3
"""A real SMTP server for the tests: aiosmtpd on 127.0.0.1 at a free port.

Plain, or offering STARTTLS with the test certificate; AUTH PLAIN and LOGIN (or LOGIN
only) with one known login, with aiosmtpd's own LOGIN challenges. Each message received
is written to the output folder as N.eml (the data as received, un-dot-stuffed), with
what a mail parser reads in it: N.subject (the decoded subject) and N.text (the first
text/plain part, decoded, in UTF-8), and N.envelope, one "name: value" a line
(mail_from, rcpt_to for each recipient, mail_option for each MAIL parameter, login, tls,
text_charset), written last, so a test that sees it sees the rest. A test may have the
recipients or the data answered with a reply of its choosing ("--rcpt-reply",
"--data-reply"; refused data is not kept). Prints "port N" once listening and serves
until its standard input closes or it is terminated.
"""
import argparse
import asyncio
import email
import email.policy
import logging
import os
import socket
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Keeper:
    def __init__(self, folder, rcpt_reply, data_reply):
        self.folder = folder
        self.count = 0
        self.rcpt_reply = rcpt_reply
        self.data_reply = data_reply

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        envelope.rcpt_tos.append(address)
        return self.rcpt_reply or "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.data_reply:
            return self.data_reply
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        parsed = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        with open(base + ".subject", "w", encoding="utf-8") as f:
            f.write(str(parsed["subject"] or ""))
        text = next((p for p in parsed.walk() if p.get_content_type() == "text/plain"), None)
        with open(base + ".text", "w", encoding="utf-8", newline="") as f:
            f.write(text.get_content() if text is not None else "")
        lines = ["mail_from: %s" % envelope.mail_from]
        lines += ["rcpt_to: %s" % r for r in envelope.rcpt_tos]
        lines += ["mail_option: %s" % o for o in envelope.mail_options]
        login = session.auth_data if session.authenticated else ""
        lines += ["login: %s" % login, "tls: %d" % (session.ssl is not None)]
        lines += ["text_charset: %s" % (text.get_content_charset() if text is not None else "")]
        with open(base + ".envelope.tmp", "w") as f:
            f.write("\n".join(lines) + "\n")
        os.rename(base + ".envelope.tmp", base + ".envelope")
        return "250 Message accepted for delivery"


def main():
    # The peer's own warnings (AUTH in the clear is what the plain tests ask for) are noise here.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--login", default="newsdesk")
    parser.add_argument("--password", default="s3cret")
    parser.add_argument("--login-only", action="store_true", help="offer AUTH LOGIN, not PLAIN")
    parser.add_argument("--rcpt-reply", help="the reply to every RCPT, the recipient kept")
    parser.add_argument("--data-reply", help="the reply to every message's data, the message not kept")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.login
              and auth_data.password.decode() == args.password)
        if ok:
            return AuthResult(success=True, auth_data=args.login)
        return AuthResult(success=False, handled=False)

    tls = None
    if args.cert:
        tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls.load_cert_chain(args.cert, args.key)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    keeper = Keeper(args.folder, args.rcpt_reply, args.data_reply)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))

    def factory():
        return SMTP(keeper, hostname="peer.test", tls_context=tls, require_starttls=tls is not None,
                    authenticator=authenticator, auth_required=True,
                    auth_exclude_mechanism=["PLAIN"] if args.login_only else None, auth_require_tls=tls is not None,
                    data_size_limit=64 * 1024 * 1024, loop=loop)

    server = loop.run_until_complete(loop.create_server(factory, sock=listener))
    print("port %d" % listener.getsockname()[1], flush=True)
    loop.add_reader(sys.stdin.fileno(), lambda: sys.stdin.buffer.read1(4096) or loop.stop())
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
