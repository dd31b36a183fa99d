// Zepra.cs: P/Invoke declarations of the ZEPRA card-payment library for C# (.NET Framework,
// .NET or Mono): ZEPRA.dll on Windows (build your application for x86: the DLL is 32-bit),
// libzepra.so on Linux (on the library search path, e.g. LD_LIBRARY_PATH).
//
// Every function is stdcall with ANSI texts. Buffers the library writes into are byte
// arrays that the caller allocates at the sizes below, cleared (a new array is). Texts the
// library only reads are strings (addresses, parity, paths: plain ASCII) or zero-terminated
// byte arrays (requests and messages, which may hold code page 949 Korean text).
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Zepra
{
    public static class ZepraNative
    {
        // "zepra" resolves to ZEPRA.dll on Windows and to libzepra.so on Linux.
        public const string Library = "zepra";

        // Sizes of the caller's buffers.
        public const int ReplyBufferSize = 1025;      // DataProcess, wDataProcess
        public const int MaxFramedRequest = 1022;     // wDataProcess request text
        public const int MessageBufferSize = 1024;    // VBReadComm, ReadComm target
        public const int MaxWriteLength = 1023;       // VBWriteCommBlock length
        public const int HcdcvFieldSize = 128;        // Hcdcv target
        public const int HcdcvMaxLength = 64;         // Hcdcv source bytes
        public const int TrackSize = 40;              // cryptCard source and target
        public const int ResultTextMinimum = 33;      // EDI resultText, and path length + 17

        // cryptCard modes and results.
        public const int Scramble = 1, Unscramble = 2;
        public const int CryptDone = 0, CryptBadMode = -1, CryptBadIndex = -2,
                         CryptNoSeparator = -3;

        // Hcdcv directions.
        public const int ToJohab = 0, ToCp949 = 1;

        private const CallingConvention Convention = CallingConvention.StdCall;

        // ---- Host transaction link ----------------------------------------------------

        // Returns 1 with the host's reply in replyBuffer, 0 with a failure reply.
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Ansi,
                   ExactSpelling = true)]
        public static extern int DataProcess(string hostAddress, int hostPort,
                                             byte[] requestText, [In, Out] byte[] replyBuffer);

        // Returns 1 with the reply frame in replyBuffer, 0 with a failure text.
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Ansi,
                   ExactSpelling = true)]
        public static extern int wDataProcess(string hostAddress, int hostPort,
                                              byte[] requestText, [In, Out] byte[] replyBuffer);

        // echoAddress in network byte order (BitConverter.ToUInt32(ip.GetAddressBytes(), 0)).
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern uint PingHost(uint echoAddress, uint timeoutMs);

        // ---- Check codes --------------------------------------------------------------

        // 0 when the CRC-16 of length bytes equals high * 256 + low, -1 when not.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int Check_CRC(ref byte high, ref byte low, byte[] data,
                                           int length);

        // Packs 2 * length hex digits of hexText over its start; CRC-16 into highOut, lowOut.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int make_CRC(out byte highOut, out byte lowOut,
                                          [In, Out] byte[] hexText, int length);

        // XOR of data[1] .. data[length] into output[0], a zero byte into output[1].
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int Check_LRC(byte[] data, int length, [Out] byte[] output);

        // ---- Serial terminal link -----------------------------------------------------

        // Non-zero when COM<port> (1 to 10) is open; parity "N", "O", "E", "M", "S";
        // stop bits "1", "1.5", "2".
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Ansi,
                   ExactSpelling = true)]
        public static extern int OpenConnection(IntPtr window, int port, int baudRate,
                                                int byteSize, string parity, string stopBits);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int CloseConnection(IntPtr window, int port);

        // buffer: at least 4 bytes and at least maximum bytes. Returns the bytes read.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int ReadCommBlock(IntPtr window, [Out] byte[] buffer,
                                               int maximum, int port);

        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int WriteCommBlock(IntPtr window, byte[] data, int length,
                                                int port);

        // Waits for one message up to ETX: its byte count, or -1. The message is not handed
        // out and unused is not touched: pass IntPtr.Zero (VBReadComm gives the message).
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int ReadComm(IntPtr window, int port, IntPtr unused);

        // Waits for one Johab message, gives it in code page 949 and acknowledges it.
        // target: 1024 bytes. Returns the byte count, or -1 when the wait was given up.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int VBReadComm(IntPtr window, int port, [Out] byte[] target);

        // Writes length (at most 1023) bytes in Johab followed by their LRC.
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int VBWriteCommBlock(IntPtr window, byte[] data, int length,
                                                  int port);

        // ---- Hangul code conversion, card data protection -----------------------------

        // target: 128 bytes, receives the hex text of the converted bytes (length <= 64).
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int Hcdcv(int direction, byte[] source, [In, Out] byte[] target,
                                       int length);

        // source and target: 40 bytes. 0 done, -1 bad mode, -2 bad index, -3 no "=".
        [DllImport(Library, CallingConvention = Convention, ExactSpelling = true)]
        public static extern int cryptCard(int mode, int index, byte[] source,
                                           [In, Out] byte[] target);

        // ---- Settlement file transfer -------------------------------------------------

        // headerPrefix: 10 bytes; transferSpec: 11 bytes; resultText: at least 33 bytes and
        // filePath's length + 17. Returns 1 or 0, the result text in resultText.
        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Ansi,
                   ExactSpelling = true)]
        public static extern int EDISendDataProcess(string hostAddress, int hostPort,
                                                    string headerPrefix, string filePath,
                                                    string transferSpec,
                                                    [In, Out] byte[] resultText);

        [DllImport(Library, CallingConvention = Convention, CharSet = CharSet.Ansi,
                   ExactSpelling = true)]
        public static extern int EDIRecvDataProcess(string hostAddress, int hostPort,
                                                    string headerPrefix, string filePath,
                                                    string transferSpec,
                                                    [In, Out] byte[] resultText);

        // ---- Helpers ------------------------------------------------------------------

        // An ASCII text as a zero-terminated byte array, for requests and messages.
        public static byte[] Text(string text)
        {
            byte[] bytes = new byte[Encoding.ASCII.GetByteCount(text) + 1];
            Encoding.ASCII.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        // The bytes of a buffer before its first zero byte.
        public static byte[] UntilZero(byte[] buffer)
        {
            int end = Array.IndexOf(buffer, (byte)0);
            if (end < 0) end = buffer.Length;
            byte[] bytes = new byte[end];
            Array.Copy(buffer, bytes, end);
            return bytes;
        }

        // The resultText buffer an EDI call needs for this path.
        public static byte[] ResultTextBuffer(string filePath)
        {
            return new byte[Math.Max(ResultTextMinimum, filePath.Length * 2 + 17) + 1];
        }
    }
}
