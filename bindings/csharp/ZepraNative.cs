// ZepraNative.cs: the 17 functions of the ZEPRA card-payment library for C# (.NET Framework,
// .NET or Mono), over byte arrays, with the results the function reference gives.
//
// The library file is found at the first call (LibraryLoader.cs): ZepraNative.Load(path)
// names one, else the environment variable ZEPRA_LIBRARY, else the versioned name
// (ZEPRA.dll on Windows, libzepra.so.1 on Linux) beside the application, in the
// runtimes/<rid>/native/ folder of the NuGet package, or on the system's search path (the
// libzepra1 package alone is enough). The DLL must match the process: bin/x86/ZEPRA.dll for
// an x86 process, bin/x64/ZEPRA.dll for an x64 one (AnyCPU runs as x64 on 64-bit Windows
// unless "Prefer 32-bit" is set); a mismatch throws a BadImageFormatException naming the fix.
//
// Every function is stdcall with ANSI texts. Buffers the library writes into are byte
// arrays that the caller allocates at the sizes below, cleared (a new array is). Texts the
// library only reads are strings (addresses, parity, paths: plain ASCII) or zero-terminated
// byte arrays (requests and messages, which may hold code page 949 Korean text).
// ZepraLibrary (ZepraLibrary.cs) is the layer with strings in and out and exceptions.
using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Zepra
{
    public static partial class ZepraNative
    {
        // Sizes of the caller's buffers.
        public const int ReplyBufferSize = 1025;      // DataProcess, wDataProcess
        public const int MaxFramedRequest = 1022;     // wDataProcess request text
        public const int MessageBufferSize = 1024;    // VBReadComm, ReadComm target
        public const int MaxWriteLength = 1023;       // VBWriteCommBlock length
        public const int HcdcvFieldSize = 128;        // Hcdcv target
        public const int HcdcvMaxLength = 64;         // Hcdcv source bytes
        public const int TrackSize = 40;              // cryptCard source and target
        public const int HeaderPrefixSize = 10;       // EDI headerPrefix: bytes read
        public const int TransferSpecSize = 11;       // EDI transferSpec: bytes read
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

        // ---- The library file -----------------------------------------------------------

        private static readonly object LoadLock = new object();
        private static LoadedLibrary loaded;

        // Loads the library for this process: path, or when it is null ZEPRA_LIBRARY, or the
        // versioned name where LibraryLoader looks for it. Returns the file loaded. Call it
        // before the first function to name a file; once one is loaded, naming another
        // throws InvalidOperationException (a process holds one ZEPRA library).
        public static string Load(string path = null)
        {
            lock (LoadLock)
            {
                if (loaded == null)
                {
                    loaded = LibraryLoader.Load(path);
                }
                else if (path != null && path != loaded.Path)
                {
                    throw new InvalidOperationException(
                        "ZEPRA is loaded from " + loaded.Path + " in this process already: " +
                        "load " + path + " before the first call instead");
                }
                return loaded.Path;
            }
        }

        // The file this process calls (loading it when no call has yet).
        public static string LibraryPath { get { return Load(); } }

        // Throws BadImageFormatException naming the fix when the library file at path (a PE
        // DLL or an ELF shared object) is not built for this process's bitness.
        public static void CheckBitness(string path)
        {
            LibraryLoader.CheckBitness(path);
        }

        // The function of the delegate type T (its name without "Call"), looked up once.
        private static class Bound<T> where T : class
        {
            private static T function;

            internal static T Function
            {
                get
                {
                    if (function == null)
                    {
                        Load();
                        string name = typeof(T).Name.Substring(0, typeof(T).Name.Length - 4);
                        function = (T)(object)Marshal.GetDelegateForFunctionPointer(
                            loaded.Function(name), typeof(T));
                    }
                    return function;
                }
            }
        }

        // ---- Host transaction link ----------------------------------------------------

        [UnmanagedFunctionPointer(Convention, CharSet = CharSet.Ansi)]
        private delegate int DataProcessCall(string hostAddress, int hostPort, byte[] requestText,
                                             [In, Out] byte[] replyBuffer);

        // Returns 1 with the host's reply in replyBuffer, 0 with a failure reply.
        public static int DataProcess(string hostAddress, int hostPort, byte[] requestText,
                                      byte[] replyBuffer)
        {
            return Bound<DataProcessCall>.Function(hostAddress, hostPort, requestText, replyBuffer);
        }

        [UnmanagedFunctionPointer(Convention, CharSet = CharSet.Ansi)]
        private delegate int wDataProcessCall(string hostAddress, int hostPort, byte[] requestText,
                                              [In, Out] byte[] replyBuffer);

        // Returns 1 with the reply frame in replyBuffer, 0 with a failure text.
        public static int wDataProcess(string hostAddress, int hostPort, byte[] requestText,
                                       byte[] replyBuffer)
        {
            return Bound<wDataProcessCall>.Function(hostAddress, hostPort, requestText, replyBuffer);
        }

        [UnmanagedFunctionPointer(Convention)]
        private delegate uint PingHostCall(uint echoAddress, uint timeoutMs);

        // echoAddress in network byte order (BitConverter.ToUInt32(ip.GetAddressBytes(), 0)).
        public static uint PingHost(uint echoAddress, uint timeoutMs)
        {
            return Bound<PingHostCall>.Function(echoAddress, timeoutMs);
        }

        // ---- Check codes --------------------------------------------------------------

        [UnmanagedFunctionPointer(Convention)]
        private delegate int Check_CRCCall(ref byte high, ref byte low, byte[] data, int length);

        // 0 when the CRC-16 of length bytes equals high * 256 + low, -1 when not.
        public static int Check_CRC(ref byte high, ref byte low, byte[] data, int length)
        {
            return Bound<Check_CRCCall>.Function(ref high, ref low, data, length);
        }

        [UnmanagedFunctionPointer(Convention)]
        private delegate int make_CRCCall(out byte highOut, out byte lowOut,
                                          [In, Out] byte[] hexText, int length);

        // Packs 2 * length hex digits of hexText over its start; CRC-16 into highOut, lowOut.
        public static int make_CRC(out byte highOut, out byte lowOut, byte[] hexText, int length)
        {
            return Bound<make_CRCCall>.Function(out highOut, out lowOut, hexText, length);
        }

        [UnmanagedFunctionPointer(Convention)]
        private delegate int Check_LRCCall(byte[] data, int length, [Out] byte[] output);

        // XOR of data[1] .. data[length] into output[0], a zero byte into output[1].
        public static int Check_LRC(byte[] data, int length, byte[] output)
        {
            return Bound<Check_LRCCall>.Function(data, length, output);
        }

        // ---- Serial terminal link -----------------------------------------------------

        [UnmanagedFunctionPointer(Convention, CharSet = CharSet.Ansi)]
        private delegate int OpenConnectionCall(IntPtr window, int port, int baudRate,
                                                int byteSize, string parity, string stopBits);

        // Non-zero when COM<port> (1 to 10) is open; parity "N", "O", "E", "M", "S";
        // stop bits "1", "1.5", "2".
        public static int OpenConnection(IntPtr window, int port, int baudRate, int byteSize,
                                         string parity, string stopBits)
        {
            return Bound<OpenConnectionCall>.Function(window, port, baudRate, byteSize, parity,
                                                      stopBits);
        }

        [UnmanagedFunctionPointer(Convention)]
        private delegate int CloseConnectionCall(IntPtr window, int port);

        public static int CloseConnection(IntPtr window, int port)
        {
            return Bound<CloseConnectionCall>.Function(window, port);
        }

        [UnmanagedFunctionPointer(Convention)]
        private delegate int ReadCommBlockCall(IntPtr window, [Out] byte[] buffer, int maximum,
                                               int port);

        // buffer: at least 4 bytes and at least maximum bytes. Returns the bytes read.
        public static int ReadCommBlock(IntPtr window, byte[] buffer, int maximum, int port)
        {
            return Bound<ReadCommBlockCall>.Function(window, buffer, maximum, port);
        }

        [UnmanagedFunctionPointer(Convention)]
        private delegate int WriteCommBlockCall(IntPtr window, byte[] data, int length, int port);

        public static int WriteCommBlock(IntPtr window, byte[] data, int length, int port)
        {
            return Bound<WriteCommBlockCall>.Function(window, data, length, port);
        }

        [UnmanagedFunctionPointer(Convention)]
        private delegate int ReadCommCall(IntPtr window, int port, IntPtr unused);

        // Waits for one message up to ETX: its byte count, or -1. The message is not handed
        // out and unused is not touched: pass IntPtr.Zero (VBReadComm gives the message).
        public static int ReadComm(IntPtr window, int port, IntPtr unused)
        {
            return Bound<ReadCommCall>.Function(window, port, unused);
        }

        [UnmanagedFunctionPointer(Convention)]
        private delegate int VBReadCommCall(IntPtr window, int port, [Out] byte[] target);

        // Waits for one Johab message, gives it in code page 949 and acknowledges it.
        // target: 1024 bytes. Returns the byte count, or -1 when the wait was given up.
        public static int VBReadComm(IntPtr window, int port, byte[] target)
        {
            return Bound<VBReadCommCall>.Function(window, port, target);
        }

        [UnmanagedFunctionPointer(Convention)]
        private delegate int VBWriteCommBlockCall(IntPtr window, byte[] data, int length, int port);

        // Writes length (at most 1023) bytes in Johab followed by their LRC.
        public static int VBWriteCommBlock(IntPtr window, byte[] data, int length, int port)
        {
            return Bound<VBWriteCommBlockCall>.Function(window, data, length, port);
        }

        // ---- Hangul code conversion, card data protection -----------------------------

        [UnmanagedFunctionPointer(Convention)]
        private delegate int HcdcvCall(int direction, byte[] source, [In, Out] byte[] target,
                                       int length);

        // target: 128 bytes, receives the hex text of the converted bytes (length <= 64).
        public static int Hcdcv(int direction, byte[] source, byte[] target, int length)
        {
            return Bound<HcdcvCall>.Function(direction, source, target, length);
        }

        [UnmanagedFunctionPointer(Convention)]
        private delegate int cryptCardCall(int mode, int index, byte[] source,
                                           [In, Out] byte[] target);

        // source and target: 40 bytes. 0 done, -1 bad mode, -2 bad index, -3 no "=",
        // -4 a character that cannot be scrambled, -5 source or target null.
        public static int cryptCard(int mode, int index, byte[] source, byte[] target)
        {
            return Bound<cryptCardCall>.Function(mode, index, source, target);
        }

        // ---- Settlement file transfer -------------------------------------------------

        [UnmanagedFunctionPointer(Convention, CharSet = CharSet.Ansi)]
        private delegate int EDISendDataProcessCall(string hostAddress, int hostPort,
                                                    string headerPrefix, string filePath,
                                                    string transferSpec,
                                                    [In, Out] byte[] resultText);

        // headerPrefix: 10 bytes; transferSpec: 11 bytes; resultText: at least 33 bytes and
        // filePath's length + 17. Returns 1 or 0, the result text in resultText.
        public static int EDISendDataProcess(string hostAddress, int hostPort, string headerPrefix,
                                             string filePath, string transferSpec,
                                             byte[] resultText)
        {
            return Bound<EDISendDataProcessCall>.Function(hostAddress, hostPort, headerPrefix,
                                                          filePath, transferSpec, resultText);
        }

        [UnmanagedFunctionPointer(Convention, CharSet = CharSet.Ansi)]
        private delegate int EDIRecvDataProcessCall(string hostAddress, int hostPort,
                                                    string headerPrefix, string filePath,
                                                    string transferSpec,
                                                    [In, Out] byte[] resultText);

        public static int EDIRecvDataProcess(string hostAddress, int hostPort, string headerPrefix,
                                             string filePath, string transferSpec,
                                             byte[] resultText)
        {
            return Bound<EDIRecvDataProcessCall>.Function(hostAddress, hostPort, headerPrefix,
                                                          filePath, transferSpec, resultText);
        }

        // ---- Helpers ------------------------------------------------------------------

        // An ASCII text as a zero-terminated byte array, for requests and messages.
        public static byte[] Text(string text)
        {
            return Terminated(Encoding.ASCII.GetBytes(text));
        }

        // The bytes with a zero byte after them, as the library reads a text.
        public static byte[] Terminated(byte[] bytes)
        {
            byte[] text = new byte[bytes.Length + 1];
            Array.Copy(bytes, text, bytes.Length);
            return text;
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
            return AnsiBytes(text).Length;
        }

        // Those bytes themselves (UTF-8 under Mono on Linux, the ANSI code page on Windows).
        public static byte[] AnsiBytes(string text)
        {
            IntPtr native = Marshal.StringToHGlobalAnsi(text);
            try
            {
                int count = 0;
                while (Marshal.ReadByte(native, count) != 0) count++;
                byte[] bytes = new byte[count];
                Marshal.Copy(native, bytes, 0, count);
                return bytes;
            }
            finally
            {
                Marshal.FreeHGlobal(native);
            }
        }
    }
}
