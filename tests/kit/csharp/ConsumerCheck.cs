// A program built against the Zepra assembly alone, as an integrator builds one: the string
// layer (ZepraLibrary) against zepra-host and zepra-terminal, Korean text in code page 949
// both ways, failures as exceptions with their text and outcome. Run by check_consumer.py.
// Usage: ConsumerCheck.exe <approval port> <framed port> <settlement port> <work folder>
// (ZEPRA_COM3 names the terminal simulator's device). Exit 0 when every check passed.
using System;
using System.IO;
using System.Linq;
using System.Net;
using System.Net.Sockets;
using System.Text;
using Zepra;

public static class ConsumerCheck
{
    private static int failures;
    private static readonly string Request = "1" + new string('0', 41) + "AMOUNT=1000 가맹점";

    private static void Expect(bool condition, string what)
    {
        if (condition) return;
        failures++;
        Console.WriteLine("FAILED: " + what);
    }

    private static T Thrown<T>(Action call) where T : Exception
    {
        try
        {
            call();
        }
        catch (T expected)
        {
            return expected;
        }
        return null;
    }

    private static void Outcomes()
    {
        Expect((int)Outcome.Complete == 0 && (int)Outcome.NotSent == 1 && (int)Outcome.Unknown == 2,
               "the outcome numbers are the guide's 0, 1, 2");
    }

    private static void Approvals(ZepraLibrary zepra, int port)
    {
        string reply = zepra.Approve("127.0.0.1", port, Request);
        Expect(reply.StartsWith("\u0002" + Request.Substring(0, 42) + "RS0000"),
               "the approval reply echoes the request: " + reply);
        Expect(reply.Contains("정상승인"), "the reply's Korean text decoded: " + reply);

        var probe = new TcpListener(IPAddress.Loopback, 0);
        probe.Start();
        int refused = ((IPEndPoint)probe.LocalEndpoint).Port;
        probe.Stop();  // nobody listens there now
        var failure = Thrown<HostException>(() => zepra.Approve("127.0.0.1", refused, Request));
        Expect(failure != null && failure.ReplyCode == "XX03" &&
               failure.Text == "Open Socket Error." && failure.Outcome == Outcome.NotSent &&
               failure.Function == "DataProcess" && failure.Result == 0,
               "a refused connection raises XX03, its text and NotSent");
    }

    private static void Framed(ZepraLibrary zepra, int port)
    {
        byte[] frame = zepra.Framed("127.0.0.1", port, "\u0002" + Request + "\u0003");
        int n = frame.Length;
        Expect(n > 3 && frame[0] == 0x02 && frame[n - 3] == 0x03, "a frame: STX .. ETX, check");
        byte[] body = frame.Skip(1).Take(n - 3).ToArray();
        Expect(n > 3 && zepra.CrcMatches(body, frame[n - 2] * 256 + frame[n - 1]),
               "the frame's check matches its body");
        Expect(ZepraLibrary.Korean.GetString(body).Contains("정상승인"), "the frame's Korean text");
    }

    // A settlement line: 150 bytes of code page 949 text, CR LF.
    private static byte[] Record(int number)
    {
        byte[] line = Enumerable.Repeat((byte)' ', 152).ToArray();
        ZepraLibrary.Korean.GetBytes("가맹점 RECORD " + number).CopyTo(line, 0);
        line[150] = 0x0D;
        line[151] = 0x0A;
        return line;
    }

    private static void Settlement(ZepraLibrary zepra, int port, string folder)
    {
        string sent = Path.Combine(folder, "보낸파일.dat");  // a Korean path, too
        byte[] records = Enumerable.Range(0, 3).SelectMany(Record).ToArray();
        File.WriteAllBytes(sent, records);
        Expect(zepra.SendFile("127.0.0.1", port, "STORE00042", sent, "E  SETTLE01") == "파일전송완료",
               "the file went: 파일전송완료");
        string received = Path.Combine(folder, "received.dat");
        Expect(zepra.ReceiveFile("127.0.0.1", port, "STORE00042", received, "E  SETTLE01") ==
               "파일 수신 완료", "the file came back: 파일 수신 완료");
        Expect(File.Exists(received) && File.ReadAllBytes(received).SequenceEqual(records),
               "the file came back whole");
        var missing = Thrown<HostException>(() => zepra.SendFile(
            "127.0.0.1", port, "STORE00042", Path.Combine(folder, "없는파일.dat"), "E  SETTLE01"));
        Expect(missing != null && missing.Text.StartsWith("File Open Error(") &&
               missing.Text.Contains("없는파일.dat") && missing.Outcome == Outcome.NotSent,
               "a missing file: its whole File Open Error text and NotSent");
        Expect(Thrown<ArgumentException>(() => zepra.SendFile("127.0.0.1", port, "SHORT", sent,
                                                             "E  SETTLE01")) != null,
               "a header prefix shorter than 10 bytes is refused before the call");
    }

    private static void Computations(ZepraLibrary zepra)
    {
        Expect(zepra.Crc(Encoding.ASCII.GetBytes("123456789")) == 0x31C3, "Crc gives 31C3");
        Expect(!zepra.CrcMatches(Encoding.ASCII.GetBytes("123456789"), 0xC331), "CrcMatches");
        Expect(zepra.Lrc(new byte[] { 0x02, 0x31, 0x32, 0x33, 0x03 }) == 0x33, "Lrc gives 33");
        Expect(zepra.ToJohab("가A").SequenceEqual(new byte[] { 0x88, 0x61, 0x41 }), "ToJohab");
        Expect(zepra.FromJohab(new byte[] { 0x88, 0x61, 0x41 }) == "가A", "FromJohab");
        string track = "1234567890123456=2512" + new string('1', 19);
        Expect(zepra.Unscramble(zepra.Scramble(track, 7), 7) == track, "track round trip");
        var refused = Thrown<CardException>(() => zepra.Scramble(track, 100));
        Expect(refused != null && refused.Result == ZepraNative.CryptBadIndex,
               "key 100 raises CardException -2");
    }

    private static void Terminal(ZepraLibrary zepra)
    {
        using (TerminalPort port = zepra.OpenPort(3))
        {
            port.Write("\u0002가맹점 A\u0003");
            string reply = null;
            for (int wait = 0; wait < 30 && (reply == null || !reply.Contains("승인")); wait++)
            {
                reply = port.Read();  // each read waits at most the library's 0.3 s
            }
            Expect(reply != null && reply.EndsWith("\u0002승인 0000\u0003"),
                   "the terminal's reply as text: " + reply);
        }
    }

    public static int Main(string[] args)
    {
        var zepra = new ZepraLibrary();
        Console.WriteLine("library: " + zepra.LibraryPath);
        Outcomes();
        Approvals(zepra, int.Parse(args[0]));
        Framed(zepra, int.Parse(args[1]));
        Settlement(zepra, int.Parse(args[2]), args[3]);
        Computations(zepra);
        Terminal(zepra);
        Console.WriteLine(failures == 0 ? "all checks passed" : failures + " checks failed");
        return failures == 0 ? 0 : 1;
    }
}
