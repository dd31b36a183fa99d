// Example.cs: a CRC and one approval request through ZepraNative.
//   csc /platform:x86 Example.cs Zepra.cs      (Windows)   mcs Example.cs Zepra.cs   (Mono)
using System;
using System.Text;
using Zepra;

public static class Example
{
    public static int Main(string[] args)
    {
        // make_CRC packs the hex text in place and gives its CRC-16.
        byte[] hex = ZepraNative.Text("313233343536373839");  // "123456789"
        byte high, low;
        ZepraNative.make_CRC(out high, out low, hex, 9);
        Console.WriteLine("CRC {0:X2}{1:X2}", high, low);  // 31C3
        Console.WriteLine("Check_CRC {0}", ZepraNative.Check_CRC(ref high, ref low, hex, 9));

        // One approval request; the reply buffer must hold at least 1025 bytes.
        string host = args.Length > 0 ? args[0] : "127.0.0.1";
        int port = args.Length > 1 ? int.Parse(args[1]) : 9100;
        byte[] request = ZepraNative.Text("1" + new string('0', 41) + "approval request");
        byte[] reply = new byte[ZepraNative.ReplyBufferSize];
        int result = ZepraNative.DataProcess(host, port, request, reply);
        if (result == 1)
        {
            Console.WriteLine("reply: {0}", Encoding.ASCII.GetString(ZepraNative.UntilZero(reply)));
        }
        else
        {
            // A request beginning with "1" gets a 512-byte failure record: the reply code
            // at offset 44, the text at offset 60.
            Console.WriteLine("failed: {0} {1}", Encoding.ASCII.GetString(reply, 44, 4),
                              Encoding.ASCII.GetString(ZepraNative.UntilZero(
                                  new ArraySegment<byte>(reply, 60, 452).ToArray())));
            // NotSent: safe to retry; Unknown: the host may have acted on it, reverse or
            // inquire.
            Console.WriteLine("outcome: {0}", ZepraNative.DataProcessOutcome(result, request, reply));
        }
        return result == 1 ? 0 : 1;
    }
}
