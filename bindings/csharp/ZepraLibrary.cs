// ZepraLibrary.cs: the library with strings in and out (code page 949 on the wire, as the
// library and the host expect) and failures as exceptions that keep the library's text and
// what it means for the transaction.
//
//     var zepra = new ZepraLibrary();                 // or new ZepraLibrary(path)
//     try { string reply = zepra.Approve("10.0.0.5", 9100, request); }
//     catch (HostException failure) { if (failure.Outcome == Outcome.NotSent) ... }
//
// Code page 949 comes with .NET Framework; Mono has it in I18N.CJK (Debian:
// libmono-i18n-cjk4.0-cil); .NET Core and .NET 5+ need
// Encoding.RegisterProvider(CodePagesEncodingProvider.Instance) once before the first call.
using System;
using System.Linq;
using System.Net;
using System.Text;

namespace Zepra
{
    // A call that failed: Text is the library's failure text, Result its result value.
    public class ZepraException : Exception
    {
        public ZepraException(string function, int result, string text)
            : base(function + ": " + text)
        {
            Function = function;
            Result = result;
            Text = text;
        }

        public string Function { get; private set; }
        public int Result { get; private set; }
        public string Text { get; private set; }
    }

    // A host exchange or file transfer that failed. Outcome says what to do next: NotSent
    // (retry) or Unknown (reverse or inquire); ReplyCode is the approval failure's code
    // ("XX01" to "XX08") where its record has one; Raw the buffer as the call left it.
    public sealed class HostException : ZepraException
    {
        public HostException(string function, int result, string text, Outcome outcome,
                             string replyCode, byte[] raw)
            : base(function, result, text)
        {
            Outcome = outcome;
            ReplyCode = replyCode;
            Raw = raw;
        }

        public Outcome Outcome { get; private set; }
        public string ReplyCode { get; private set; }
        public byte[] Raw { get; private set; }
    }

    // cryptCard refused the track (Result -1 to -5, as the function reference lists).
    public sealed class CardException : ZepraException
    {
        public CardException(int result)
            : base("cryptCard", result, "the track was refused (" + result + ")") { }
    }

    public sealed class ZepraLibrary
    {
        private static Encoding korean;

        // Loads the library (ZepraNative.Load): libraryPath, else ZEPRA_LIBRARY, else the
        // versioned name.
        public ZepraLibrary(string libraryPath = null)
        {
            LibraryPath = ZepraNative.Load(libraryPath);
        }

        public string LibraryPath { get; private set; }

        // Code page 949, the encoding of every text on the application's side.
        public static Encoding Korean
        {
            get
            {
                if (korean == null)
                {
                    try
                    {
                        korean = Encoding.GetEncoding(949);
                    }
                    catch (NotSupportedException missing)
                    {
                        throw new NotSupportedException(
                            "code page 949 is not available: on Mono install I18N.CJK " +
                            "(libmono-i18n-cjk4.0-cil), on .NET Core and .NET 5+ call " +
                            "Encoding.RegisterProvider(CodePagesEncodingProvider.Instance)", missing);
                    }
                }
                return korean;
            }
        }

        internal static string Decode(byte[] bytes) { return Korean.GetString(bytes); }

        internal static byte[] Encode(string text) { return Korean.GetBytes(text); }

        // The buffer up to its last non-zero byte.
        private static byte[] TrimZeros(byte[] buffer)
        {
            int end = buffer.Length;
            while (end > 0 && buffer[end - 1] == 0) end--;
            byte[] bytes = new byte[end];
            Array.Copy(buffer, bytes, end);
            return bytes;
        }

        // ---- Host transaction link ------------------------------------------------------

        // One approval request (DataProcess); the host's reply, approved or declined.
        public string Approve(string host, int port, string request)
        {
            byte[] wire = Encode(request);
            byte[] reply = new byte[ZepraNative.ReplyBufferSize];
            int result = ZepraNative.DataProcess(host, port, ZepraNative.Terminated(wire), reply);
            if (result != 1)
            {
                string code;
                string text = ZepraNative.FailureText(wire, reply, out code);
                throw new HostException("DataProcess", result, text,
                                        ZepraNative.DataProcessOutcome(result, wire, reply), code,
                                        TrimZeros(reply));
            }
            return Decode(TrimZeros(reply));
        }

        // One framed, CRC-checked request (wDataProcess); the reply frame as it came
        // (leading byte, body up to ETX, two check bytes: binary, hence bytes).
        public byte[] Framed(string host, int port, string request)
        {
            byte[] reply = new byte[ZepraNative.ReplyBufferSize];
            int result = ZepraNative.wDataProcess(host, port, ZepraNative.Terminated(Encode(request)),
                                                  reply);
            if (result != 1)
            {
                byte[] text = ZepraNative.UntilZero(reply);
                throw new HostException("wDataProcess", result, Decode(text),
                                        ZepraNative.WDataProcessOutcome(result, reply), null, text);
            }
            int end = Array.IndexOf(reply, (byte)0x03);
            if (end < 0 || end + 3 > reply.Length) return TrimZeros(reply);
            byte[] frame = new byte[end + 3];
            Array.Copy(reply, frame, frame.Length);
            return frame;
        }

        // Sends a settlement file (EDISendDataProcess); the result text ("파일전송완료").
        public string SendFile(string host, int port, string headerPrefix, string path,
                               string transferSpec)
        {
            return Transfer(true, host, port, headerPrefix, path, transferSpec);
        }

        // Fetches a settlement file and appends it to path (EDIRecvDataProcess). After a
        // failure cut the file back to its size before the call before retrying.
        public string ReceiveFile(string host, int port, string headerPrefix, string path,
                                  string transferSpec)
        {
            return Transfer(false, host, port, headerPrefix, path, transferSpec);
        }

        private string Transfer(bool send, string host, int port, string headerPrefix,
                                string path, string transferSpec)
        {
            // The library reads exactly this many bytes of each: a shorter text would have
            // it read past the end of the marshalled copy.
            if (ZepraNative.AnsiByteCount(headerPrefix) < ZepraNative.HeaderPrefixSize ||
                ZepraNative.AnsiByteCount(transferSpec) < ZepraNative.TransferSpecSize)
            {
                throw new ArgumentException("headerPrefix needs 10 bytes and transferSpec 11");
            }
            byte[] resultText = ZepraNative.ResultTextBuffer(path);
            int result = send
                ? ZepraNative.EDISendDataProcess(host, port, headerPrefix, path, transferSpec,
                                                 resultText)
                : ZepraNative.EDIRecvDataProcess(host, port, headerPrefix, path, transferSpec,
                                                 resultText);
            byte[] text = ZepraNative.UntilZero(resultText);
            if (result != 1)
            {
                throw new HostException(send ? "EDISendDataProcess" : "EDIRecvDataProcess",
                                        result, TransferFailureText(text, path),
                                        send ? ZepraNative.EdiSendOutcome(result, resultText)
                                             : ZepraNative.EdiRecvOutcome(result), null, text);
            }
            return Decode(text);
        }

        // The failure text of a transfer. "File Open Error(<path>)" holds the path as it was
        // passed (UTF-8 under Mono on Linux), not in code page 949 as the other texts.
        private static string TransferFailureText(byte[] text, string path)
        {
            string fileOpenError = "File Open Error(" + path + ")";
            byte[] passed = Encoding.ASCII.GetBytes("File Open Error(")
                .Concat(ZepraNative.AnsiBytes(path)).Concat(new[] { (byte)')' }).ToArray();
            return text.SequenceEqual(passed) ? fileOpenError : Decode(text);
        }

        // One ICMP echo to an IPv4 address (PingHost): the platform's last-error code, 0 as a
        // rule when the host answered.
        public uint Ping(string address, uint timeoutMs = 1000)
        {
            byte[] bytes = IPAddress.Parse(address).GetAddressBytes();
            if (bytes.Length != 4) throw new ArgumentException("PingHost takes an IPv4 address");
            return ZepraNative.PingHost(BitConverter.ToUInt32(bytes, 0), timeoutMs);
        }

        // ---- Check codes ----------------------------------------------------------------

        // The CRC-16/XMODEM of the bytes (make_CRC over their hex text).
        public int Crc(byte[] data)
        {
            byte[] hex = ZepraNative.Text(BitConverter.ToString(data).Replace("-", ""));
            byte high, low;
            ZepraNative.make_CRC(out high, out low, hex, data.Length);
            return high * 256 + low;
        }

        // Whether crc is the CRC-16 of the bytes (Check_CRC).
        public bool CrcMatches(byte[] data, int crc)
        {
            byte high = (byte)(crc >> 8), low = (byte)crc;
            return ZepraNative.Check_CRC(ref high, ref low, ZepraNative.Terminated(data),
                                         data.Length) == 0;
        }

        // The LRC of a terminal message: the XOR of every byte after the first.
        public byte Lrc(byte[] message)
        {
            if (message.Length == 0) return 0;
            byte[] output = new byte[2];
            ZepraNative.Check_LRC(message, message.Length - 1, output);
            return output[0];
        }

        // ---- Hangul, card tracks --------------------------------------------------------

        // The Johab bytes of a text of at most 64 bytes in code page 949 (Hcdcv).
        public byte[] ToJohab(string text)
        {
            return Hangul(ZepraNative.ToJohab, Encode(text));
        }

        // The text of at most 64 Johab bytes (Hcdcv).
        public string FromJohab(byte[] johab)
        {
            return Decode(Hangul(ZepraNative.ToCp949, johab));
        }

        private static byte[] Hangul(int direction, byte[] source)
        {
            if (source.Length > ZepraNative.HcdcvMaxLength)
            {
                throw new ArgumentException("Hcdcv converts at most 64 bytes");
            }
            byte[] target = new byte[ZepraNative.HcdcvFieldSize];
            ZepraNative.Hcdcv(direction, ZepraNative.Terminated(source), target, source.Length);
            byte[] hex = ZepraNative.UntilZero(target);
            byte[] bytes = new byte[hex.Length / 2];
            for (int i = 0; i < bytes.Length; i++)
            {
                bytes[i] = Convert.ToByte(Encoding.ASCII.GetString(hex, 2 * i, 2), 16);
            }
            return bytes;
        }

        // A 40-character track text scrambled under key 0 to 99 (cryptCard mode 1).
        public string Scramble(string track, int keyIndex)
        {
            return Crypt(ZepraNative.Scramble, keyIndex, track);
        }

        public string Unscramble(string track, int keyIndex)
        {
            return Crypt(ZepraNative.Unscramble, keyIndex, track);
        }

        private static string Crypt(int mode, int keyIndex, string track)
        {
            if (track.Length != ZepraNative.TrackSize)
            {
                throw new ArgumentException("cryptCard takes a track text of exactly 40 characters");
            }
            byte[] target = new byte[ZepraNative.TrackSize];
            int result = ZepraNative.cryptCard(mode, keyIndex, Encoding.ASCII.GetBytes(track), target);
            if (result != ZepraNative.CryptDone) throw new CardException(result);
            return Encoding.ASCII.GetString(target);
        }

        // ---- Serial terminal link -------------------------------------------------------

        // Opens COM<port> (OpenConnection); on Linux the device of ZEPRA_COM<port>.
        public TerminalPort OpenPort(int port, int baudRate = 9600, int byteSize = 8,
                                     string parity = "N", string stopBits = "1")
        {
            if (ZepraNative.OpenConnection(IntPtr.Zero, port, baudRate, byteSize, parity,
                                           stopBits) == 0)
            {
                throw new ZepraException("OpenConnection", 0, "COM" + port + " could not be opened");
            }
            return new TerminalPort(port);
        }
    }

    // An open COM port (1 to 10): messages in and out as strings, closed by Dispose.
    public sealed class TerminalPort : IDisposable
    {
        private bool closed;

        internal TerminalPort(int port) { Port = port; }

        public int Port { get; private set; }

        // Sends a whole terminal message (frame it yourself: STX, text, ETX) in Johab with
        // its LRC.
        public void Write(string message)
        {
            byte[] bytes = ZepraLibrary.Encode(message);
            if (bytes.Length > ZepraNative.MaxWriteLength)
            {
                throw new ArgumentException("VBWriteCommBlock takes at most 1023 bytes");
            }
            if (ZepraNative.VBWriteCommBlock(IntPtr.Zero, ZepraNative.Terminated(bytes),
                                             bytes.Length, Port) != 1)
            {
                throw new ZepraException("VBWriteCommBlock", 0, "COM" + Port + ": the message was not sent");
            }
        }

        // The terminal's next message up to ETX, acknowledged; null when none came in the
        // library's 0.3 s.
        public string Read()
        {
            byte[] target = new byte[ZepraNative.MessageBufferSize];
            int count = ZepraNative.VBReadComm(IntPtr.Zero, Port, target);
            if (count < 0) return null;
            byte[] message = new byte[count];
            Array.Copy(target, message, count);
            return ZepraLibrary.Decode(message);
        }

        public void Dispose()
        {
            if (closed) return;
            closed = true;
            ZepraNative.CloseConnection(IntPtr.Zero, Port);
        }
    }
}
