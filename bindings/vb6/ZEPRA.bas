Attribute VB_Name = "ZEPRA"
' ZEPRA.bas: declarations of ZEPRA.dll for Visual Basic 6 and VBA (32- and 64-bit Office).
' Put ZEPRA.dll beside the application's EXE (or in the system directory): the 32-bit DLL
' (bin/x86) for VB6 and 32-bit Office, the 64-bit one (bin/x64) for 64-bit Office.
'
' Two kinds of buffers:
' - Text buffers, declared ByVal ... As String: the caller makes the string at the size the
'   function needs before the call, e.g. reply = String$(1025, vbNullChar). VB converts it
'   to and from the system's ANSI code page (949 on a Korean Windows) around the call.
' - Binary buffers (check codes, frames, raw serial bytes), declared ByRef ... As Byte:
'   pass the first element of a Byte array of the needed size, e.g. frame(0).
' Every other argument is a Long passed ByVal. hWnd is the form's hWnd (owner of the
' message boxes the serial functions show); pass 0 when there is none.
Option Explicit

' Sizes of the caller's buffers.
Public Const ZEPRA_REPLY_BUFFER As Long = 1025     ' DataProcess, wDataProcess
Public Const ZEPRA_MAX_FRAMED_REQUEST As Long = 1022 ' wDataProcess request text
Public Const ZEPRA_MESSAGE_BUFFER As Long = 1024   ' VBReadComm, ReadComm
Public Const ZEPRA_MAX_WRITE As Long = 1023        ' VBWriteCommBlock length
Public Const ZEPRA_HCDCV_FIELD As Long = 128        ' Hcdcv target
Public Const ZEPRA_HCDCV_MAX As Long = 64           ' Hcdcv source bytes
Public Const ZEPRA_TRACK As Long = 40               ' cryptCard source and target
Public Const ZEPRA_RESULT_TEXT As Long = 33         ' EDI resultText, and Len(filePath) + 17

' cryptCard modes and results; Hcdcv directions.
Public Const ZEPRA_SCRAMBLE As Long = 1
Public Const ZEPRA_UNSCRAMBLE As Long = 2
Public Const ZEPRA_CRYPT_DONE As Long = 0
Public Const ZEPRA_CRYPT_BAD_MODE As Long = -1
Public Const ZEPRA_CRYPT_BAD_INDEX As Long = -2
Public Const ZEPRA_CRYPT_NO_SEPARATOR As Long = -3
' A character that cannot be scrambled (an account character that is not a hex digit, a
' date character that is not a digit, letter or space), or a text that scrambling cannot
' have produced; target is all zero bytes.
Public Const ZEPRA_CRYPT_BAD_CHARACTER As Long = -4
' source or target is vbNullString; target untouched.
Public Const ZEPRA_CRYPT_NULL_ARGUMENT As Long = -5
Public Const ZEPRA_TO_JOHAB As Long = 0
Public Const ZEPRA_TO_CP949 As Long = 1

' What a failed host call means for the transaction (the zepra command's exit statuses):
' complete; not sent (safe to retry); unknown (the request went out and no whole answer
' came back: reverse or inquire).
Public Const ZEPRA_COMPLETE As Long = 0
Public Const ZEPRA_NOT_SENT As Long = 1
Public Const ZEPRA_UNKNOWN As Long = 2

#If VBA7 Then
' VBA7 (Office 2010 and later, 32- and 64-bit): PtrSafe declarations, window handles as
' LongPtr. 64-bit Office loads the 64-bit ZEPRA.dll (bin/x64 of the package), 32-bit Office
' the 32-bit one (bin/x86): the same file name, the same declarations.

' ---- Host transaction link --------------------------------------------------------------

' One approval request. replyBuffer: String$(1025, vbNullChar). 1: the host's reply;
' 0: a failure reply (a 512-byte record or a text).
Public Declare PtrSafe Function DataProcess Lib "ZEPRA.dll" (ByVal hostAddress As String, _
    ByVal hostPort As Long, ByVal requestText As String, ByVal replyBuffer As String) As Long

' One framed, CRC-16 checked request (1 to 1022 bytes). replyBuffer: a Byte array of 1025,
' pass reply(0): the frame ends in two binary check bytes. 1: the frame; 0: a failure text.
Public Declare PtrSafe Function wDataProcess Lib "ZEPRA.dll" (ByVal hostAddress As String, _
    ByVal hostPort As Long, ByVal requestText As String, ByRef replyBuffer As Byte) As Long

' One ICMP echo. echoAddress in network byte order (as inet_addr returns it). Returns the
' platform's last-error code.
Public Declare PtrSafe Function PingHost Lib "ZEPRA.dll" (ByVal echoAddress As Long, _
    ByVal timeoutMs As Long) As Long

' ---- Check codes ------------------------------------------------------------------------

' 0 when the CRC-16 of length bytes equals high * 256 + low, -1 when not.
Public Declare PtrSafe Function Check_CRC Lib "ZEPRA.dll" (ByRef high As Byte, ByRef low As Byte, _
    ByRef data As Byte, ByVal length As Long) As Long

' Packs 2 * length hex digits ("0"-"9", "A"-"F") of hexText over its start and gives
' their CRC-16 in highOut and lowOut. hexText: a Byte array holding the digits. Returns 0.
Public Declare PtrSafe Function make_CRC Lib "ZEPRA.dll" (ByRef highOut As Byte, _
    ByRef lowOut As Byte, ByRef hexText As Byte, ByVal length As Long) As Long

' XOR of data(1) .. data(length) into lrcOut(0), a zero byte into lrcOut(1). Returns 1.
Public Declare PtrSafe Function Check_LRC Lib "ZEPRA.dll" (ByRef data As Byte, _
    ByVal length As Long, ByRef lrcOut As Byte) As Long

' ---- Serial terminal link ---------------------------------------------------------------

' Opens COM<port> (1 to 10). parity "N", "O", "E", "M", "S"; stopBits "1", "1.5", "2".
' Non-zero when open, 0 when not.
Public Declare PtrSafe Function OpenConnection Lib "ZEPRA.dll" (ByVal hWnd As LongPtr, _
    ByVal port As Long, ByVal baudRate As Long, ByVal byteSize As Long, _
    ByVal parity As String, ByVal stopBits As String) As Long

' Closes a port opened by OpenConnection. Returns 1.
Public Declare PtrSafe Function CloseConnection Lib "ZEPRA.dll" (ByVal hWnd As LongPtr, _
    ByVal port As Long) As Long

' The bytes already received, up to maximum, into buffer (at least 4 bytes and maximum).
Public Declare PtrSafe Function ReadCommBlock Lib "ZEPRA.dll" (ByVal hWnd As LongPtr, _
    ByRef buffer As Byte, ByVal maximum As Long, ByVal port As Long) As Long

' Writes length bytes. 1 written (or the failure was shown), 0 failed at once.
Public Declare PtrSafe Function WriteCommBlock Lib "ZEPRA.dll" (ByVal hWnd As LongPtr, _
    ByRef data As Byte, ByVal length As Long, ByVal port As Long) As Long

' Waits for one message up to ETX: its byte count, or -1. The message is not handed out
' and unused is not touched: pass 0 (VBReadComm gives the message).
Public Declare PtrSafe Function ReadComm Lib "ZEPRA.dll" (ByVal hWnd As LongPtr, ByVal port As Long, _
    ByVal unused As LongPtr) As Long

' Waits for one terminal message (Johab), gives it in code page 949 and acknowledges it.
' target: String$(1024, vbNullChar). The byte count, or -1 when the wait was given up.
Public Declare PtrSafe Function VBReadComm Lib "ZEPRA.dll" (ByVal hWnd As LongPtr, _
    ByVal port As Long, ByVal target As String) As Long

' Writes length (at most 1023) bytes in Johab followed by their LRC. 1 or 0.
Public Declare PtrSafe Function VBWriteCommBlock Lib "ZEPRA.dll" (ByVal hWnd As LongPtr, _
    ByVal data As String, ByVal length As Long, ByVal port As Long) As Long

' ---- Hangul code conversion, card data protection ---------------------------------------

' direction 0: code page 949 to Johab, else Johab to 949; length at most 64 source bytes
' (a Byte array). target: String$(128, vbNullChar), receives the result as hex text.
Public Declare PtrSafe Function Hcdcv Lib "ZEPRA.dll" (ByVal direction As Long, _
    ByRef source As Byte, ByVal target As String, ByVal length As Long) As Long

' mode 1 scrambles, 2 unscrambles a 40-character track text under key index 0 to 99.
' target: String$(40, vbNullChar). 0 done, -1 bad mode, -2 bad index, -3 no "=".
Public Declare PtrSafe Function cryptCard Lib "ZEPRA.dll" (ByVal mode As Long, _
    ByVal index As Long, ByVal source As String, ByVal target As String) As Long

' ---- Settlement file transfer -----------------------------------------------------------

' headerPrefix: 10 characters; transferSpec: 11 characters; resultText:
' String$(Max(33, Len(filePath) + 17), vbNullChar). 1 or 0, the text in resultText.
Public Declare PtrSafe Function EDISendDataProcess Lib "ZEPRA.dll" (ByVal hostAddress As String, _
    ByVal hostPort As Long, ByVal headerPrefix As String, ByVal filePath As String, _
    ByVal transferSpec As String, ByVal resultText As String) As Long

Public Declare PtrSafe Function EDIRecvDataProcess Lib "ZEPRA.dll" (ByVal hostAddress As String, _
    ByVal hostPort As Long, ByVal headerPrefix As String, ByVal filePath As String, _
    ByVal transferSpec As String, ByVal resultText As String) As Long

#Else
' VB6 and Office before 2010 (32-bit only): the same functions, as commented above.
Public Declare Function DataProcess Lib "ZEPRA.dll" (ByVal hostAddress As String, _
    ByVal hostPort As Long, ByVal requestText As String, ByVal replyBuffer As String) As Long
Public Declare Function wDataProcess Lib "ZEPRA.dll" (ByVal hostAddress As String, _
    ByVal hostPort As Long, ByVal requestText As String, ByRef replyBuffer As Byte) As Long
Public Declare Function PingHost Lib "ZEPRA.dll" (ByVal echoAddress As Long, _
    ByVal timeoutMs As Long) As Long
Public Declare Function Check_CRC Lib "ZEPRA.dll" (ByRef high As Byte, ByRef low As Byte, _
    ByRef data As Byte, ByVal length As Long) As Long
Public Declare Function make_CRC Lib "ZEPRA.dll" (ByRef highOut As Byte, _
    ByRef lowOut As Byte, ByRef hexText As Byte, ByVal length As Long) As Long
Public Declare Function Check_LRC Lib "ZEPRA.dll" (ByRef data As Byte, _
    ByVal length As Long, ByRef lrcOut As Byte) As Long
Public Declare Function OpenConnection Lib "ZEPRA.dll" (ByVal hWnd As Long, _
    ByVal port As Long, ByVal baudRate As Long, ByVal byteSize As Long, _
    ByVal parity As String, ByVal stopBits As String) As Long
Public Declare Function CloseConnection Lib "ZEPRA.dll" (ByVal hWnd As Long, _
    ByVal port As Long) As Long
Public Declare Function ReadCommBlock Lib "ZEPRA.dll" (ByVal hWnd As Long, _
    ByRef buffer As Byte, ByVal maximum As Long, ByVal port As Long) As Long
Public Declare Function WriteCommBlock Lib "ZEPRA.dll" (ByVal hWnd As Long, _
    ByRef data As Byte, ByVal length As Long, ByVal port As Long) As Long
Public Declare Function ReadComm Lib "ZEPRA.dll" (ByVal hWnd As Long, ByVal port As Long, _
    ByVal unused As Long) As Long
Public Declare Function VBReadComm Lib "ZEPRA.dll" (ByVal hWnd As Long, _
    ByVal port As Long, ByVal target As String) As Long
Public Declare Function VBWriteCommBlock Lib "ZEPRA.dll" (ByVal hWnd As Long, _
    ByVal data As String, ByVal length As Long, ByVal port As Long) As Long
Public Declare Function Hcdcv Lib "ZEPRA.dll" (ByVal direction As Long, _
    ByRef source As Byte, ByVal target As String, ByVal length As Long) As Long
Public Declare Function cryptCard Lib "ZEPRA.dll" (ByVal mode As Long, _
    ByVal index As Long, ByVal source As String, ByVal target As String) As Long
Public Declare Function EDISendDataProcess Lib "ZEPRA.dll" (ByVal hostAddress As String, _
    ByVal hostPort As Long, ByVal headerPrefix As String, ByVal filePath As String, _
    ByVal transferSpec As String, ByVal resultText As String) As Long
Public Declare Function EDIRecvDataProcess Lib "ZEPRA.dll" (ByVal hostAddress As String, _
    ByVal hostPort As Long, ByVal headerPrefix As String, ByVal filePath As String, _
    ByVal transferSpec As String, ByVal resultText As String) As Long
#End If

' ---- Helpers ----------------------------------------------------------------------------

' The text of a buffer before its first zero character.
Public Function ZepraText(ByVal buffer As String) As String
    Dim zero As Long
    zero = InStr(buffer, vbNullChar)
    If zero > 0 Then ZepraText = Left$(buffer, zero - 1) Else ZepraText = buffer
End Function

' The resultText buffer an EDI call needs for this file path.
Public Function ZepraResultBuffer(ByVal filePath As String) As String
    Dim size As Long
    size = LenB(StrConv(filePath, vbFromUnicode)) + 17
    If size < ZEPRA_RESULT_TEXT Then size = ZEPRA_RESULT_TEXT
    ZepraResultBuffer = String$(size + 1, vbNullChar)
End Function

' ---- Outcome of a failed call -----------------------------------------------------------

' DataProcess: the reply code of the failure record at offset 44 (a request beginning with
' "1" or "2") or 75 ("30"), else the text alone at offset 0, which overwrites only its own
' bytes of a reply that had arrived. XX01, XX03, XX04: not sent; XX05 to XX08: unknown. A
' failure not recognised counts as unknown: reversing is the safe answer.
Public Function ZepraDataProcessOutcome(ByVal result As Long, ByVal requestText As String, _
    ByVal replyBuffer As String) As Long
    Dim code As String
    If result = 1 Then
        ZepraDataProcessOutcome = ZEPRA_COMPLETE
        Exit Function
    End If
    If Left$(requestText, 1) = "1" Or Left$(requestText, 1) = "2" Then
        code = ZepraBytesAt(replyBuffer, 44, 4)
    ElseIf Left$(requestText, 2) = "30" Then
        code = ZepraBytesAt(replyBuffer, 75, 4)
    ElseIf ZepraStartsWith(replyBuffer, Array("Socket Start Error.", "Open Socket Error.", _
                                              "Host Send Error.")) Then
        code = "XX01"
    ElseIf ZepraStartsWith(replyBuffer, Array("Read From Host Error.", _
            "Read From Host Timeout", "Host ACK Send Error.", "Read EOT From Host Error.")) Then
        code = "XX05"
    End If
    Select Case code
        Case "XX01", "XX03", "XX04": ZepraDataProcessOutcome = ZEPRA_NOT_SENT
        Case Else: ZepraDataProcessOutcome = ZEPRA_UNKNOWN
    End Select
End Function

' wDataProcess: the failure text at offset 0 of the reply bytes.
Public Function ZepraWDataProcessOutcome(ByVal result As Long, replyBuffer() As Byte) As Long
    Dim text As String
    If result = 1 Then
        ZepraWDataProcessOutcome = ZEPRA_COMPLETE
        Exit Function
    End If
    text = StrConv(replyBuffer, vbUnicode)
    If ZepraStartsWith(text, Array("Socket Start Error", "Open Socket Error", _
                                   "WAIT ENQ ERROR", "Host Send Error")) Then
        ZepraWDataProcessOutcome = ZEPRA_NOT_SENT
    ElseIf ZepraStartsWith(text, Array("wReadFromHost TimeOut", "RECV_DATA ERROR", _
                                       "CRC CHECK ERROR", "CRC Check ERROR")) Then
        ZepraWDataProcessOutcome = ZEPRA_UNKNOWN
    Else
        ZepraWDataProcessOutcome = ZEPRA_UNKNOWN
    End If
End Function

' EDISendDataProcess: unknown only after the end of the file (FT03) went out; every other
' failure, the host's own result texts included, left the file unsent.
Public Function ZepraEdiSendOutcome(ByVal result As Long, ByVal resultText As String) As Long
    If result = 1 Then
        ZepraEdiSendOutcome = ZEPRA_COMPLETE
        Exit Function
    End If
    Select Case ZepraText(resultText)
        Case "wReadFromHost TimeOut", "WAIT FT13 ERROR": ZepraEdiSendOutcome = ZEPRA_UNKNOWN
        Case Else: ZepraEdiSendOutcome = ZEPRA_NOT_SENT
    End Select
End Function

' EDIRecvDataProcess: a failure is not sent for the host, but cut the local file back to its
' size before the call before retrying, or the records received are appended twice.
Public Function ZepraEdiRecvOutcome(ByVal result As Long) As Long
    If result = 1 Then ZepraEdiRecvOutcome = ZEPRA_COMPLETE Else ZepraEdiRecvOutcome = ZEPRA_NOT_SENT
End Function

Private Function ZepraStartsWith(ByVal text As String, ByVal prefixes As Variant) As Boolean
    Dim i As Long
    For i = LBound(prefixes) To UBound(prefixes)
        If Left$(text, Len(prefixes(i))) = prefixes(i) Then
            ZepraStartsWith = True
            Exit Function
        End If
    Next i
End Function

' The count bytes at byte offset of a buffer made by the ANSI conversion: a Korean character
' before them is two bytes but one character, so Mid$ would miss them.
Private Function ZepraBytesAt(ByVal buffer As String, ByVal offset As Long, _
    ByVal count As Long) As String
    ZepraBytesAt = StrConv(MidB$(StrConv(buffer, vbFromUnicode), offset + 1, count), vbUnicode)
End Function
