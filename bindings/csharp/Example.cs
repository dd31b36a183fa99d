// Example.cs: a CRC and one approval request through ZepraLibrary, the reply's Korean text
// decoded from code page 949.
//   csc /platform:x86 /r:Zepra.dll Example.cs          (Windows, with the NuGet package's
//                                                        assembly, or the binding's .cs files)
//   mcs -r:Zepra.dll Example.cs && mono Example.exe     (Mono)
using System;
using System.Text;
using Zepra;

public static class Example
{
    public static int Main(string[] args)
    {
        var zepra = new ZepraLibrary();
        Console.WriteLine("library: {0}", zepra.LibraryPath);
        Console.WriteLine("CRC {0:X4}", zepra.Crc(Encoding.ASCII.GetBytes("123456789")));  // 31C3

        string host = args.Length > 0 ? args[0] : "127.0.0.1";
        int port = args.Length > 1 ? int.Parse(args[1]) : 9100;
        string request = "1" + new string('0', 41) + "approval request";  // your host's layout
        try
        {
            Console.WriteLine("reply: {0}", zepra.Approve(host, port, request));
            return 0;
        }
        catch (HostException failure)
        {
            // For example XX03 Open Socket Error. NotSent: safe to retry; Unknown: the host
            // may have acted on it, reverse or inquire.
            Console.WriteLine("failed: {0} {1}", failure.ReplyCode, failure.Text);
            Console.WriteLine("outcome: {0} ({1})", failure.Outcome, (int)failure.Outcome);
            return 1;
        }
    }
}
