"""Example: a CRC and one approval request through the ZEPRA Python binding.

    python3 example.py [host [port]]      (host and port of the approval host or simulator)
"""
import sys

import zepra

lib = zepra.load()

# make_CRC packs hex text and returns the CRC-16 (XMODEM) of the packed bytes.
high, low, packed = lib.make_crc("313233343536373839")  # "123456789"
print("CRC of %r: %02X%02X" % (packed, high, low))  # 31C3
print("Check_CRC:", lib.check_crc(high, low, packed))  # 0: it matches

host = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
port = int(sys.argv[2]) if len(sys.argv) > 2 else 9100
request = b"1" + b"0" * 41 + b"approval request text"  # your host's request layout
ok, reply = lib.data_process(host, port, request)
if ok == 1:
    print("reply:", reply)
else:
    code, text = zepra.failure_reply(request, reply)
    print("failed:", code, text)  # for example XX03 Open Socket Error.
    # not_sent: safe to retry; unknown: the host may have acted on it, reverse or inquire.
    print("outcome:", zepra.outcome("DataProcess", ok, reply, request))
    sys.exit(1)
