// Calls libzepra.so through the C# P/Invoke class under Mono: the check codes, the Hangul
// conversion, the track scrambler and an approval call against a loopback host on
// 127.0.0.1. Exit 0 when every check passed; functions not in this build are reported.
using System;
using System.Net;
using System.Net.Sockets;
using System.Text;
using System.Threading;
using Zepra;

public static class BindingCheck
{
    private static int failures;

    private static void Expect(bool condition, string what)
    {
        if (!condition)
        {
            failures++;
            Console.WriteLine("FAILED: " + what);
        }
    }

    private static string Ascii(byte[] bytes)
    {
        return Encoding.ASCII.GetString(bytes);
    }

    private static void CheckCodes()
    {
        byte[] hex = ZepraNative.Text("313233343536373839");
        byte high, low;
        Expect(ZepraNative.make_CRC(out high, out low, hex, 9) == 0, "make_CRC result");
        Expect(high == 0x31 && low == 0xC3, "make_CRC gives 31 C3");
        Expect(Ascii(hex, 9) == "123456789", "make_CRC packs over the text");
        Expect(ZepraNative.Check_CRC(ref high, ref low, hex, 9) == 0, "Check_CRC match");
        byte swapped = low;
        Expect(ZepraNative.Check_CRC(ref swapped, ref high, hex, 9) == -1, "Check_CRC mismatch");

        byte[] message = { 0x02, 0x31, 0x32, 0x33, 0x03, 0x00 };
        byte[] lrc = new byte[2];
        Expect(ZepraNative.Check_LRC(message, 4, lrc) == 1 && lrc[0] == 0x33 && lrc[1] == 0,
               "Check_LRC gives 33 00");
    }

    private static string Ascii(byte[] bytes, int count)
    {
        return Encoding.ASCII.GetString(bytes, 0, count);
    }

    private static void Hangul()
    {
        byte[] target = new byte[ZepraNative.HcdcvFieldSize];
        byte[] source = { 0xB0, 0xA1, 0x41 };
        Expect(ZepraNative.Hcdcv(ZepraNative.ToJohab, source, target, 3) == 0, "Hcdcv result");
        Expect(Ascii(ZepraNative.UntilZero(target)) == "886141", "Hcdcv hex text");
    }

    private static void Track()
    {
        byte[] track = Encoding.ASCII.GetBytes("1234567890123456=2512" + new string('1', 19));
        byte[] scrambled = new byte[ZepraNative.TrackSize];
        byte[] restored = new byte[ZepraNative.TrackSize];
        Expect(ZepraNative.cryptCard(ZepraNative.Scramble, 3, track, scrambled) == 0,
               "cryptCard scrambles");
        Expect(ZepraNative.cryptCard(ZepraNative.Unscramble, 3, scrambled, restored) == 0,
               "cryptCard unscrambles");
        Expect(Ascii(restored) == Ascii(track), "cryptCard round trip");
        Expect(ZepraNative.cryptCard(ZepraNative.Scramble, 100, track, scrambled) ==
               ZepraNative.CryptBadIndex, "cryptCard refuses index 100");
    }

    // One approval exchange against a host on 127.0.0.1 with an OS-chosen port.
    private static void Approval()
    {
        byte[] request = ZepraNative.Text("1" + new string('0', 41) + "AMOUNT=1000");
        var listener = new TcpListener(IPAddress.Loopback, 0);
        listener.Start();
        int port = ((IPEndPoint)listener.LocalEndpoint).Port;
        string received = null;
        int ack = -1;
        var host = new Thread(() =>
        {
            using (TcpClient client = listener.AcceptTcpClient())
            {
                client.ReceiveTimeout = 10000;
                NetworkStream stream = client.GetStream();
                byte[] buffer = new byte[request.Length - 1];
                int count = 0;
                while (count < buffer.Length)
                {
                    int read = stream.Read(buffer, count, buffer.Length - count);
                    if (read <= 0) break;
                    count += read;
                }
                received = Ascii(buffer, count);
                byte[] reply = Encoding.ASCII.GetBytes("\u0002APPROVED\u0003");
                stream.Write(reply, 0, reply.Length);
                ack = stream.ReadByte();
                stream.WriteByte(0x04);
            }
        });
        host.IsBackground = true;
        host.Start();
        byte[] replyBuffer = new byte[ZepraNative.ReplyBufferSize];
        int result = ZepraNative.DataProcess("127.0.0.1", port, request, replyBuffer);
        bool finished = host.Join(30000);
        listener.Stop();
        Expect(finished, "loopback host finished");
        Expect(result == 1, "DataProcess returns 1");
        Expect(received == Ascii(request, request.Length - 1), "host got the request");
        Expect(ack == 0x06, "host got ACK");
        Expect(Ascii(ZepraNative.UntilZero(replyBuffer)) == "\u0002APPROVED\u0003",
               "reply in the buffer");
    }

    private static void Run(string name, Action check)
    {
        try
        {
            check();
            Console.WriteLine("checked: " + name);
        }
        catch (EntryPointNotFoundException)
        {
            Console.WriteLine("not in this build: " + name);
        }
    }

    public static int Main()
    {
        Run("check codes", CheckCodes);
        Run("Hcdcv", Hangul);
        Run("cryptCard", Track);
        Run("DataProcess", Approval);
        Console.WriteLine(failures == 0 ? "all checks passed" : failures + " checks failed");
        return failures == 0 ? 0 : 1;
    }
}
