// Outcome.cs: what a failed host call means for the transaction, read from the call's
// result and buffer as the integration guide's tables give it.
using System;
using System.Text;

namespace Zepra
{
    // After every failure a POS must decide: retry (NotSent), or reverse or inquire
    // (Unknown: the request went out and no whole answer came back). The values are the
    // exit statuses of the zepra command: 0, 1, 2.
    public enum Outcome { Complete = 0, NotSent = 1, Unknown = 2 }

    public static partial class ZepraNative
    {
        // ---- What a failed call means for the transaction -----------------------------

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
            string code;
            FailureText(requestText, replyBuffer, out code);
            if (code != null)
            {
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

        // The text of the failure reply DataProcess wrote for requestText after returning 0,
        // and its reply code ("XX01" to "XX08") in replyCode: a 512-byte record for a request
        // beginning with "1" or "2" (code at 44, text at 60) or "30" (code at 75, text at 79),
        // the text alone at offset 0 for any other request (replyCode null).
        public static string FailureText(byte[] requestText, byte[] replyBuffer,
                                         out string replyCode)
        {
            bool record12 = requestText.Length > 0 && (requestText[0] == '1' || requestText[0] == '2');
            bool record30 = requestText.Length > 1 && requestText[0] == '3' && requestText[1] == '0';
            replyCode = null;
            int textAt = 0;
            if (record12 || record30)
            {
                replyCode = Latin(replyBuffer, record12 ? 44 : 75, 4);
                textAt = record12 ? 60 : 79;
            }
            int end = textAt < replyBuffer.Length ? Array.IndexOf(replyBuffer, (byte)0, textAt) : -1;
            return Latin(replyBuffer, textAt, (end < 0 ? replyBuffer.Length : end) - textAt);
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
