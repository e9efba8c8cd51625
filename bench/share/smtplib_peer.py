#!/usr/bin/python3
"""The benchmark's peer: Python's smtplib sending one prepared message.

Arguments: host port message-file login password from to. For each line on standard
input it connects, says EHLO, logs in, sends the message and quits, then prints "done".
"""
import smtplib
import sys


def main():
    host, port, path, login, password, sender, recipient = sys.argv[1:8]
    with open(path, "rb") as f:
        message = f.read()
    for _ in sys.stdin:
        with smtplib.SMTP(host, int(port)) as client:
            client.ehlo("localhost")
            client.login(login, password)
            client.sendmail(sender, [recipient], message)
        print("done", flush=True)


if __name__ == "__main__":
    main()
