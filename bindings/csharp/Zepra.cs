// Zepra.cs: P/Invoke declarations of the ZEPRA card-payment library for C# (.NET Framework,
// .NET or Mono): ZEPRA.dll on Windows, libzepra.so on Linux (on the library search path,
// e.g. LD_LIBRARY_PATH). The DLL must match the process: ship bin/x86/ZEPRA.dll beside an
// x86 application and bin/x64/ZEPRA.dll beside an x64 one (AnyCPU runs as x64 on 64-bit
// Windows unless "Prefer 32-bit" is set). The first use of ZepraNative checks this and
// names the fix in a BadImageFormatException.
//
// Every function is stdcall with ANSI texts. Buffers the library writes into are byte
// arrays that the caller allocates at the sizes below, cleared (a new array is). Texts the
// library only reads are strings (addresses, parity, paths: plain ASCII) or zero-terminated
// byte arrays (requests and messages, which may hold code page 949 Korean text).
using System;
using System.IO;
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

        // cryptCard modes and results. CryptBadCharacter: a character that cannot be
        // scrambled (an account character that is not a hex digit, a date character that is
        // not a digit, letter or space), or a text scrambling cannot have produced; target
        // is all zero bytes.
        public const int Scramble = 1, Unscramble = 2;
        public const int CryptDone = 0, CryptBadMode = -1, CryptBadIndex = -2,
                         CryptNoSeparator = -3, CryptBadCharacter = -4,
                         CryptNullArgument = -5;  // source or target null; target untouched

        // Hcdcv directions.
        public const int ToJohab = 0, ToCp949 = 1;

        private const CallingConvention Convention = CallingConvention.StdCall;

        // Runs before the first call: a DLL of the other bitness would otherwise fail with a
        // bare BadImageFormatException at whichever call comes first.
        static ZepraNative()
        {
            if (Path.DirectorySeparatorChar == '\\')
            {
                string beside = Path.Combine(AppDomain.CurrentDomain.BaseDirectory, "ZEPRA.dll");
                if (File.Exists(beside)) CheckBitness(beside);
            }
        }

        // Throws BadImageFormatException naming the fix when the library file at path (a PE
        // DLL or an ELF shared object) is not built for this process's bitness.
        public static void CheckBitness(string path)
        {
            int processBits = IntPtr.Size * 8;
            int libraryBits = ImageBits(path);
            if (libraryBits == 0 || libraryBits == processBits) return;
            string folder = processBits == 64 ? "bin/x64" : "bin/x86";
            throw new BadImageFormatException(string.Format(
                "{0} is a {1}-bit library and this process is {2}-bit: ship the {2}-bit " +
                "ZEPRA.dll from {3} of the package beside the application, or build the " +
                "application for {4}", path, libraryBits, processBits, folder,
                libraryBits == 32 ? "x86" : "x64"));
        }

        // 32 or 64 for a PE or ELF file, 0 when it cannot be told.
        private static int ImageBits(string path)
        {
            byte[] head = new byte[4096];
            int length;
            try
            {
                using (FileStream file = File.OpenRead(path)) length = file.Read(head, 0, head.Length);
            }
            catch (IOException) { return 0; }
            catch (UnauthorizedAccessException) { return 0; }
            if (length > 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
                return head[4] == 1 ? 32 : head[4] == 2 ? 64 : 0;
            if (length < 0x40 || head[0] != 'M' || head[1] != 'Z') return 0;
            int pe = BitConverter.ToInt32(head, 0x3C);
            if (pe < 0 || pe + 6 > length || head[pe] != 'P' || head[pe + 1] != 'E') return 0;
            int machine = BitConverter.ToUInt16(head, pe + 4);
            return machine == 0x014C ? 32 : machine == 0x8664 || machine == 0xAA64 ? 64 : 0;
        }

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

        // source and target: 40 bytes. 0 done, -1 bad mode, -2 bad index, -3 no "=",
        // -4 a character that cannot be scrambled, -5 source or target null.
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

        // The resultText buffer an EDI call needs for this path: sized by the bytes the
        // marshaller hands the library (the ANSI code page on Windows, UTF-8 under Mono on
        // Linux, three bytes a Hangul syllable), not by characters.
        public static byte[] ResultTextBuffer(string filePath)
        {
            return new byte[Math.Max(ResultTextMinimum, AnsiByteCount(filePath) + 17) + 1];
        }

        // The bytes of text as the ANSI marshalling of these declarations passes it.
        public static int AnsiByteCount(string text)
        {
            IntPtr native = Marshal.StringToHGlobalAnsi(text);
            try
            {
                int count = 0;
                while (Marshal.ReadByte(native, count) != 0) count++;
                return count;
            }
            finally
            {
                Marshal.FreeHGlobal(native);
            }
        }

        // ---- What a failed call means for the transaction -----------------------------

        // After every failure a POS must decide: retry (NotSent), or reverse or inquire
        // (Unknown: the request went out and no whole answer came back). The values are the
        // exit statuses of the zepra command.
        public enum Outcome { Complete = 0, NotSent = 1, Unknown = 2 }

        private static readonly string[] ApprovalNotSentTexts =
            { "Socket Start Error.", "Open Socket Error.", "Host Send Error." };
        private static readonly string[] ApprovalUnknownTexts =
            { "Read From Host Error.", "Read From Host Timeout", "Host ACK Send Error.",
              "Read EOT From Host Error." };
        private static readonly string[] FramedNotSentTexts =
            { "Socket Start Error", "Open Socket Error", "WAIT ENQ ERROR", "Host Send Error" };
        private static readonly string[] FramedUnknownTexts =
            { "wReadFromHost TimeOut", "RECV_DATA ERROR", "CRC CHECK ERROR", "CRC Check ERROR" };
        private static readonly string[] SendUnknownTexts =
            { "wReadFromHost TimeOut", "WAIT FT13 ERROR" };

        // DataProcess: the reply code of the failure record at offset 44 (a request beginning
        // with "1" or "2") or 75 ("30"), else the text alone at offset 0, which overwrites
        // only its own bytes of a reply that had arrived. XX01, XX03, XX04: not sent;
        // XX05 to XX08: unknown. A failure not recognised counts as Unknown: reversing is
        // the safe answer.
        public static Outcome DataProcessOutcome(int result, byte[] requestText, byte[] replyBuffer)
        {
            if (result == 1) return Outcome.Complete;
            bool record12 = requestText.Length > 0 && (requestText[0] == '1' || requestText[0] == '2');
            bool record30 = requestText.Length > 1 && requestText[0] == '3' && requestText[1] == '0';
            if (record12 || record30)
            {
                string code = Latin(replyBuffer, record12 ? 44 : 75, 4);
                return code == "XX01" || code == "XX03" || code == "XX04"
                    ? Outcome.NotSent : Outcome.Unknown;
            }
            if (StartsWithAny(replyBuffer, ApprovalNotSentTexts)) return Outcome.NotSent;
            if (StartsWithAny(replyBuffer, ApprovalUnknownTexts)) return Outcome.Unknown;
            return Outcome.Unknown;
        }

        // wDataProcess: the failure text at offset 0.
        public static Outcome WDataProcessOutcome(int result, byte[] replyBuffer)
        {
            if (result == 1) return Outcome.Complete;
            if (StartsWithAny(replyBuffer, FramedNotSentTexts)) return Outcome.NotSent;
            if (StartsWithAny(replyBuffer, FramedUnknownTexts)) return Outcome.Unknown;
            return Outcome.Unknown;
        }

        // EDISendDataProcess: unknown only after the end of the file (FT03) went out; every
        // other failure, the host's own result texts included, left the file unsent.
        public static Outcome EdiSendOutcome(int result, byte[] resultText)
        {
            if (result == 1) return Outcome.Complete;
            int end = Array.IndexOf(resultText, (byte)0);
            string text = Latin(resultText, 0, end < 0 ? resultText.Length : end);
            return Array.IndexOf(SendUnknownTexts, text) >= 0 ? Outcome.Unknown : Outcome.NotSent;
        }

        // EDIRecvDataProcess: the host never has FR03 after a failure, so it is NotSent; but
        // cut the local file back to its size before the call before retrying, or the
        // records already received are appended twice.
        public static Outcome EdiRecvOutcome(int result)
        {
            return result == 1 ? Outcome.Complete : Outcome.NotSent;
        }

        private static string Latin(byte[] buffer, int offset, int count)
        {
            if (offset >= buffer.Length) return "";
            count = Math.Min(count, buffer.Length - offset);
            var text = new StringBuilder(count);
            for (int i = 0; i < count; i++) text.Append((char)buffer[offset + i]);
            return text.ToString();
        }

        private static bool StartsWithAny(byte[] buffer, string[] texts)
        {
            foreach (string text in texts)
            {
                if (Latin(buffer, 0, text.Length) == text) return true;
            }
            return false;
        }
    }
}
