Attribute VB_Name = "ZepraExample"
' Example.bas: a CRC and one approval request with ZEPRA.bas. Add both modules to a
' project and call ZepraExampleMain, for instance from Form_Load.
Option Explicit

Public Sub ZepraExampleMain()
    ' make_CRC: the hex digits of "123456789" in a Byte array, packed in place.
    Dim hexText() As Byte
    Dim high As Byte, low As Byte
    hexText = StrConv("313233343536373839", vbFromUnicode)
    make_CRC high, low, hexText(0), 9
    Debug.Print "CRC " & Right$("0" & Hex$(high), 2) & Right$("0" & Hex$(low), 2)  ' 31C3
    Debug.Print "Check_CRC "; Check_CRC(high, low, hexText(0), 9)                  ' 0

    ' One approval request: the reply buffer is made at 1025 characters first.
    Dim request As String, reply As String, result As Long
    request = "1" & String$(41, "0") & "approval request"
    reply = String$(ZEPRA_REPLY_BUFFER, vbNullChar)
    result = DataProcess("127.0.0.1", 9100, request, reply)
    If result = 1 Then
        Debug.Print "reply: " & ZepraText(reply)
    Else
        ' A request beginning with "1" gets a 512-byte failure record: the reply code at
        ' offset 44, the text at offset 60 (Mid$ counts from 1).
        Debug.Print "failed: " & Mid$(reply, 45, 4) & " " & ZepraText(Mid$(reply, 61))
        ' ZEPRA_NOT_SENT: safe to retry; ZEPRA_UNKNOWN: the host may have acted on it,
        ' reverse or inquire.
        If ZepraDataProcessOutcome(result, request, reply) = ZEPRA_NOT_SENT Then
            Debug.Print "not sent: safe to retry"
        Else
            Debug.Print "outcome unknown: reverse or inquire"
        End If
    End If
End Sub
