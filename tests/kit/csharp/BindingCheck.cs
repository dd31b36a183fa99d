// Calls libzepra.so through ZepraNative under Mono: the file ZEPRA_LIBRARY names, the check
// codes, the Hangul conversion, the track scrambler, an approval call and a settlement call
// against loopback hosts on 127.0.0.1, the outcome helpers and the bitness check. Exit 0
// when every check passed; functions not in this build are reported.
using System;
using System.IO;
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
        byte[] notHex = Encoding.ASCII.GetBytes("G234567890123456=2512" + new string('1', 19));
        Expect(ZepraNative.cryptCard(ZepraNative.Scramble, 3, notHex, scrambled) ==
               ZepraNative.CryptBadCharacter, "cryptCard refuses a G in the account");
    }

    private static byte[] Bytes(string text)
    {
        return Encoding.ASCII.GetBytes(text);
    }

    // A host result text in code page 949 (Mono carries no 949 encoder): "전문 오류".
    private static readonly byte[] HostResultText = { 0xC0, 0xFC, 0xB9, 0xAE, 0x20, 0xBF, 0xC0,
                                                      0xB7, 0xF9, 0x00 };

    // A 512-byte DataProcess failure record with code at offset, host bytes after it.
    private static byte[] Record(string code, int offset)
    {
        byte[] record = new byte[600];
        Encoding.ASCII.GetBytes(new string('0', 512)).CopyTo(record, 0);
        Encoding.ASCII.GetBytes(code).CopyTo(record, offset);
        Encoding.ASCII.GetBytes("host bytes").CopyTo(record, 512);
        return record;
    }

    private static void Outcomes()
    {
        var complete = Outcome.Complete;
        var notSent = Outcome.NotSent;
        var unknown = Outcome.Unknown;
        byte[] one = Bytes("1"), thirty = Bytes("30"), other = Bytes("9");
        Expect(ZepraNative.DataProcessOutcome(1, one, Bytes("\u0002REPLY\u0003")) == complete,
               "DataProcess 1: complete");
        foreach (string code in new[] { "XX01", "XX03", "XX04" })
            Expect(ZepraNative.DataProcessOutcome(0, one, Record(code, 44)) == notSent,
                   "DataProcess " + code + ": not sent");
        foreach (string code in new[] { "XX05", "XX06", "XX07", "XX08" })
            Expect(ZepraNative.DataProcessOutcome(0, Bytes("2"), Record(code, 44)) == unknown,
                   "DataProcess " + code + ": unknown");
        Expect(ZepraNative.DataProcessOutcome(0, thirty, Record("XX04", 75)) == notSent,
               "DataProcess \"30\": the code at 75");
        Expect(ZepraNative.DataProcessOutcome(0, thirty, Record("XX04", 44)) == unknown,
               "DataProcess \"30\": not the code at 44");
        Expect(ZepraNative.DataProcessOutcome(0, other, Bytes("Open Socket Error.")) == notSent,
               "DataProcess text alone: not sent");
        Expect(ZepraNative.DataProcessOutcome(0, other, Bytes("Read From Host Timeout+host")) ==
               unknown, "DataProcess text over a reply: unknown");

        Expect(ZepraNative.WDataProcessOutcome(0, Bytes("WAIT ENQ ERROR")) == notSent,
               "wDataProcess WAIT ENQ ERROR: not sent");
        Expect(ZepraNative.WDataProcessOutcome(0, Bytes("CRC Check ERROR")) == unknown,
               "wDataProcess CRC Check ERROR: unknown");
        Expect(ZepraNative.WDataProcessOutcome(1, new byte[1025]) == complete,
               "wDataProcess 1: complete");

        Expect(ZepraNative.EdiSendOutcome(0, Bytes("WAIT FT12 EDIReadFromHost TimeOut\0")) ==
               notSent, "EDI send before FT03: not sent");
        Expect(ZepraNative.EdiSendOutcome(0, HostResultText) == notSent,
               "EDI send refused by the host: not sent");
        Expect(ZepraNative.EdiSendOutcome(0, Bytes("wReadFromHost TimeOut\0\0")) == unknown,
               "EDI send after FT03: unknown");
        Expect(ZepraNative.EdiSendOutcome(1, HostResultText) == complete, "EDI send 1");
        Expect(ZepraNative.EdiRecvOutcome(0) == notSent && ZepraNative.EdiRecvOutcome(1) == complete,
               "EDI receive");
    }

    private static void Bitness()
    {
        int bits = IntPtr.Size * 8;
        byte[] image = new byte[512];
        image[0] = (byte)'M'; image[1] = (byte)'Z'; image[0x3C] = 0x80;
        image[0x80] = (byte)'P'; image[0x81] = (byte)'E';
        ushort machine = bits == 64 ? (ushort)0x014C : (ushort)0x8664;  // the other bitness
        BitConverter.GetBytes(machine).CopyTo(image, 0x84);
        string path = Path.Combine(Path.GetTempPath(), "zepra-bitness-" + Guid.NewGuid() + ".dll");
        File.WriteAllBytes(path, image);
        string message = null;
        try
        {
            ZepraNative.CheckBitness(path);
        }
        catch (BadImageFormatException refused)
        {
            message = refused.Message;
        }
        finally
        {
            File.Delete(path);
        }
        Expect(message != null && message.Contains(bits == 64 ? "bin/x64" : "bin/x86") &&
               message.Contains(bits + "-bit"), "a library of the other bitness is refused: " + message);
        string library = Environment.GetEnvironmentVariable("ZEPRA_LIBRARY");
        if (library != null) ZepraNative.CheckBitness(library);  // must not throw
    }

    // The file ZEPRA_LIBRARY names is the one loaded, and no other can replace it.
    private static void LibraryFile()
    {
        string library = Environment.GetEnvironmentVariable("ZEPRA_LIBRARY");
        Expect(ZepraNative.LibraryPath == library, "loaded " + ZepraNative.LibraryPath);
        Expect(ZepraNative.Load(library) == library, "loading the same file again");
        string message = null;
        try
        {
            ZepraNative.Load("/elsewhere/libzepra.so.1");
        }
        catch (InvalidOperationException refused)
        {
            message = refused.Message;
        }
        Expect(message != null && message.Contains(library), "a second file is refused: " + message);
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

    // A missing settlement file with a Korean name: the whole "File Open Error(<path>)"
    // must fit the buffer, which holds the path's bytes as the marshaller passes them.
    private static void KoreanPath()
    {
        string path = Path.Combine(Path.GetTempPath(), "정산파일정산파일정산파일정산파일.dat");
        var listener = new TcpListener(IPAddress.Loopback, 0);
        listener.Start();
        int port = ((IPEndPoint)listener.LocalEndpoint).Port;
        var host = new Thread(() =>
        {
            using (TcpClient client = listener.AcceptTcpClient()) client.GetStream().ReadByte();
        });
        host.IsBackground = true;
        host.Start();
        byte[] resultText = ZepraNative.ResultTextBuffer(path);
        int result = ZepraNative.EDISendDataProcess("127.0.0.1", port, "STORE00042", path,
                                                    "E  20261222", resultText);
        bool finished = host.Join(30000);
        listener.Stop();
        byte[] expected = new byte[ZepraNative.AnsiByteCount(path) + 17];
        Encoding.ASCII.GetBytes("File Open Error(").CopyTo(expected, 0);
        Encoding.UTF8.GetBytes(path).CopyTo(expected, 16);
        expected[expected.Length - 1] = (byte)')';
        Expect(finished, "settlement host finished");
        Expect(result == 0 && Convert.ToBase64String(ZepraNative.UntilZero(resultText)) ==
               Convert.ToBase64String(expected), "the whole file open error in resultText");
        Expect(ZepraNative.EdiSendOutcome(result, resultText) == Outcome.NotSent,
               "a missing file is not sent");
    }

    private static void RefusedApproval()
    {
        var probe = new TcpListener(IPAddress.Loopback, 0);
        probe.Start();
        int port = ((IPEndPoint)probe.LocalEndpoint).Port;
        probe.Stop();  // nobody listens there now
        byte[] request = ZepraNative.Text("1" + new string('0', 41) + "AMOUNT=1000");
        byte[] reply = new byte[ZepraNative.ReplyBufferSize];
        int result = ZepraNative.DataProcess("127.0.0.1", port, request, reply);
        Expect(ZepraNative.DataProcessOutcome(result, request, reply) ==
               Outcome.NotSent, "a refused connection is not sent");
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
        Run("library file", LibraryFile);
        Run("check codes", CheckCodes);
        Run("Hcdcv", Hangul);
        Run("cryptCard", Track);
        Run("DataProcess", Approval);
        Run("DataProcess refused", RefusedApproval);
        Run("EDISendDataProcess with a Korean path", KoreanPath);
        Run("outcome helpers", Outcomes);
        Run("bitness check", Bitness);
        Console.WriteLine(failures == 0 ? "all checks passed" : failures + " checks failed");
        return failures == 0 ? 0 : 1;
    }
}
