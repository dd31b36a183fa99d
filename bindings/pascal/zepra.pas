{ zepra.pas: the ZEPRA card-payment library for Delphi and Free Pascal: ZEPRA.dll on
  Windows (stdcall), libzepra.so on Linux (cdecl, Free Pascal; link with -Fl<library dir>).
  Free Pascal: compile with -Mdelphi (the unit sets Delphi mode itself as well).
  A 32-bit program loads bin/x86/ZEPRA.dll, a 64-bit one (Delphi Win64) bin/x64/ZEPRA.dll:
  the file name is the same, so this unit serves both.

  The caller allocates and clears every buffer the library writes into (a zero-filled
  array of AnsiChar, or a string set with SetLength and FillChar) at the sizes noted below. }
unit zepra;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  ZepraLibrary = 'ZEPRA.dll';
{$ELSE}
  ZepraLibrary = 'zepra';
{$ENDIF}

  { Sizes of the caller's buffers. }
  ZepraReplyBufferSize = 1025;    { DataProcess, wDataProcess }
  ZepraMessageBufferSize = 1024;  { VBReadComm, ReadComm }
  ZepraMaxWriteLength = 1023;     { VBWriteCommBlock }
  ZepraHcdcvFieldSize = 128;      { Hcdcv target }
  ZepraHcdcvMaxLength = 64;       { Hcdcv source bytes }
  ZepraTrackSize = 40;            { cryptCard source and target }
  ZepraResultTextMinimum = 33;    { EDI ResultText, and the path's bytes + 17 }

  { cryptCard modes and results; Hcdcv directions. }
  ZepraScramble = 1;
  ZepraUnscramble = 2;
  ZepraCryptDone = 0;
  ZepraCryptBadMode = -1;
  ZepraCryptBadIndex = -2;
  ZepraCryptNoSeparator = -3;
  { A character that cannot be scrambled (an account character that is not a hex digit, a
    date character that is not a digit, letter or space), or a text that scrambling cannot
    have produced; Target is all zero bytes. }
  ZepraCryptBadCharacter = -4;
  { Source or Target is nil; Target untouched. }
  ZepraCryptNullArgument = -5;
  ZepraToJohab = 0;
  ZepraToCp949 = 1;

type
  { The application's window handle (a form's Handle), owner of the serial message boxes:
    pointer-sized (PtrUInt in Free Pascal; Cardinal in Delphi for Win32, UInt64 for Win64). }
{$IFDEF FPC}
  TZepraWindow = PtrUInt;
{$ELSE}
  {$IFDEF CPUX64}
  TZepraWindow = UInt64;
  {$ELSE}
  TZepraWindow = Cardinal;
  {$ENDIF}
{$ENDIF}

  { What a failed host call means for the transaction: zoComplete, zoNotSent (safe to
    retry), zoUnknown (the request went out and no whole answer came back: reverse or
    inquire). The ordinal values are the exit statuses of the zepra command. }
  TZepraOutcome = (zoComplete, zoNotSent, zoUnknown);

{ One approval request. ReplyBuffer: at least 1025 bytes, cleared. 1: the host's reply;
  0: a failure reply (a 512-byte record or a text, see the guide). }
function DataProcess(HostAddress: PAnsiChar; HostPort: LongInt; RequestText: PAnsiChar;
  ReplyBuffer: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'DataProcess';

{ One framed, CRC-16 checked request of 1 to 1022 bytes. ReplyBuffer: at least 1025 bytes.
  1: the reply frame; 0: a failure text. }
function wDataProcess(HostAddress: PAnsiChar; HostPort: LongInt; RequestText: PAnsiChar;
  ReplyBuffer: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'wDataProcess';

{ One ICMP echo; EchoAddress in network byte order (as inet_addr gives it). Returns the
  platform's last-error code. }
function PingHost(EchoAddress: LongWord; TimeoutMs: LongWord): LongWord;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'PingHost';

{ 0 when the CRC-16 of Length bytes of Data equals High * 256 + Low, -1 when not. }
function Check_CRC(var High: Byte; var Low: Byte; Data: PAnsiChar; Length: LongInt): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'Check_CRC';

{ Packs 2 * Length hex digits of HexText over its start and gives their CRC-16. 0. }
function make_CRC(var HighOut: Byte; var LowOut: Byte; HexText: PAnsiChar; Length: LongInt): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'make_CRC';

{ XOR of Data[1] .. Data[Length] into Output[0] and a zero byte into Output[1]. 1. }
function Check_LRC(Data: PAnsiChar; Length: LongInt; Output: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'Check_LRC';

{ Opens COM<Port> (1 to 10). Parity 'N', 'O', 'E', 'M', 'S'; StopBits '1', '1.5', '2'.
  Non-zero when open, 0 when not. }
function OpenConnection(Window: TZepraWindow; Port: LongInt; BaudRate: LongInt;
  ByteSize: LongInt; Parity: PAnsiChar; StopBits: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'OpenConnection';

{ Closes a port opened by OpenConnection. 1. }
function CloseConnection(Window: TZepraWindow; Port: LongInt): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'CloseConnection';

{ The bytes already received, up to Maximum. Buffer: at least 4 and Maximum bytes. }
function ReadCommBlock(Window: TZepraWindow; Buffer: PAnsiChar; Maximum: LongInt;
  Port: LongInt): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'ReadCommBlock';

{ Writes Length bytes. 1 written (or the failure was shown), 0 failed at once. }
function WriteCommBlock(Window: TZepraWindow; Data: PAnsiChar; Length: LongInt;
  Port: LongInt): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'WriteCommBlock';

{ Waits for one message up to ETX: its byte count, or -1. The message is not handed out
  and Unused is not touched: pass nil (VBReadComm gives the message). }
function ReadComm(Window: TZepraWindow; Port: LongInt; Unused: Pointer): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'ReadComm';

{ Waits for one Johab message, gives it in code page 949 and acknowledges it.
  Target: 1024 bytes. The byte count, or -1 when the wait was given up. }
function VBReadComm(Window: TZepraWindow; Port: LongInt; Target: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'VBReadComm';

{ Writes Length (at most 1023) bytes in Johab followed by their LRC. 1 or 0. }
function VBWriteCommBlock(Window: TZepraWindow; Data: PAnsiChar; Length: LongInt;
  Port: LongInt): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'VBWriteCommBlock';

{ Direction 0: code page 949 to Johab, else Johab to 949; Length at most 64. Target:
  128 bytes, receives the hex text of the result and zero bytes. 0. }
function Hcdcv(Direction: LongInt; Source: PAnsiChar; Target: PAnsiChar; Length: LongInt): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'Hcdcv';

{ Mode 1 scrambles, 2 unscrambles a 40-character track text under key Index (0 to 99)
  into the 40-byte Target. 0 done, -1 bad mode, -2 bad index, -3 no '=', -4 a character
  that cannot be scrambled, -5 Source or Target nil. }
function cryptCard(Mode: LongInt; Index: LongInt; Source: PAnsiChar; Target: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'cryptCard';

{ Sends a settlement file. HeaderPrefix: 10 bytes; TransferSpec: 11 bytes; ResultText:
  ZepraResultTextSize(FilePath) bytes. 1 or 0, the result text in ResultText. }
function EDISendDataProcess(HostAddress: PAnsiChar; HostPort: LongInt;
  HeaderPrefix: PAnsiChar; FilePath: PAnsiChar; TransferSpec: PAnsiChar;
  ResultText: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'EDISendDataProcess';

{ Fetches a settlement file and appends it to FilePath; arguments as EDISendDataProcess. }
function EDIRecvDataProcess(HostAddress: PAnsiChar; HostPort: LongInt;
  HeaderPrefix: PAnsiChar; FilePath: PAnsiChar; TransferSpec: PAnsiChar;
  ResultText: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'EDIRecvDataProcess';

{ ---- Helpers -------------------------------------------------------------------------- }

{ The ResultText size an EDI call needs for FilePath, counted in bytes (a Delphi string's
  Length counts characters): at least 33, and the path's bytes + 17, and a zero byte. }
function ZepraResultTextSize(FilePath: PAnsiChar): Integer;

{ DataProcess: the reply code of the failure record at offset 44 (a request beginning with
  '1' or '2') or 75 ('30'), else the text alone at offset 0, which overwrites only its own
  bytes of a reply that had arrived. XX01, XX03, XX04: not sent; XX05 to XX08: unknown. A
  failure not recognised counts as unknown: reversing is the safe answer. }
function ZepraDataProcessOutcome(ResultCode: LongInt; RequestText: PAnsiChar;
  ReplyBuffer: PAnsiChar): TZepraOutcome;
{ wDataProcess: the failure text at offset 0. }
function ZepraWDataProcessOutcome(ResultCode: LongInt; ReplyBuffer: PAnsiChar): TZepraOutcome;
{ EDISendDataProcess: unknown only after the end of the file (FT03) went out; every other
  failure, the host's own result texts included, left the file unsent. }
function ZepraEdiSendOutcome(ResultCode: LongInt; ResultText: PAnsiChar): TZepraOutcome;
{ EDIRecvDataProcess: a failure is not sent for the host, but cut the local file back to
  its size before the call before retrying, or the records received are appended twice. }
function ZepraEdiRecvOutcome(ResultCode: LongInt): TZepraOutcome;

implementation

const
  ApprovalNotSentTexts: array[0..2] of AnsiString =
    ('Socket Start Error.', 'Open Socket Error.', 'Host Send Error.');
  ApprovalUnknownTexts: array[0..3] of AnsiString =
    ('Read From Host Error.', 'Read From Host Timeout', 'Host ACK Send Error.',
     'Read EOT From Host Error.');
  FramedNotSentTexts: array[0..3] of AnsiString =
    ('Socket Start Error', 'Open Socket Error', 'WAIT ENQ ERROR', 'Host Send Error');
  FramedUnknownTexts: array[0..3] of AnsiString =
    ('wReadFromHost TimeOut', 'RECV_DATA ERROR', 'CRC CHECK ERROR', 'CRC Check ERROR');
  SendUnknownTexts: array[0..1] of AnsiString = ('wReadFromHost TimeOut', 'WAIT FT13 ERROR');

function ByteLength(Text: PAnsiChar): Integer;
begin
  Result := 0;
  if Text <> nil then
    while Text[Result] <> #0 do
      Inc(Result);
end;

{ The Count bytes at Buffer[Offset], stopping at a zero byte. }
function BytesAt(Buffer: PAnsiChar; Offset, Count: Integer): AnsiString;
var
  I: Integer;
begin
  Result := '';
  for I := 0 to Count - 1 do
  begin
    if Buffer[Offset + I] = #0 then
      Break;
    Result := Result + Buffer[Offset + I];
  end;
end;

function StartsWithAny(Buffer: PAnsiChar; const Texts: array of AnsiString): Boolean;
var
  I: Integer;
begin
  Result := False;
  for I := Low(Texts) to High(Texts) do
    if BytesAt(Buffer, 0, System.Length(Texts[I])) = Texts[I] then
      Result := True;
end;

function ZepraResultTextSize(FilePath: PAnsiChar): Integer;
begin
  Result := ByteLength(FilePath) + 17;
  if Result < ZepraResultTextMinimum then
    Result := ZepraResultTextMinimum;
  Result := Result + 1;
end;

function ZepraDataProcessOutcome(ResultCode: LongInt; RequestText: PAnsiChar;
  ReplyBuffer: PAnsiChar): TZepraOutcome;
var
  Code: AnsiString;
begin
  if ResultCode = 1 then
    Result := zoComplete
  else if (RequestText[0] = '1') or (RequestText[0] = '2') or
          ((RequestText[0] = '3') and (RequestText[1] = '0')) then
  begin
    if RequestText[0] = '3' then
      Code := BytesAt(ReplyBuffer, 75, 4)
    else
      Code := BytesAt(ReplyBuffer, 44, 4);
    if (Code = 'XX01') or (Code = 'XX03') or (Code = 'XX04') then
      Result := zoNotSent
    else
      Result := zoUnknown;
  end
  else if StartsWithAny(ReplyBuffer, ApprovalNotSentTexts) then
    Result := zoNotSent
  else if StartsWithAny(ReplyBuffer, ApprovalUnknownTexts) then
    Result := zoUnknown
  else
    Result := zoUnknown;
end;

function ZepraWDataProcessOutcome(ResultCode: LongInt; ReplyBuffer: PAnsiChar): TZepraOutcome;
begin
  if ResultCode = 1 then
    Result := zoComplete
  else if StartsWithAny(ReplyBuffer, FramedNotSentTexts) then
    Result := zoNotSent
  else if StartsWithAny(ReplyBuffer, FramedUnknownTexts) then
    Result := zoUnknown
  else
    Result := zoUnknown;
end;

function ZepraEdiSendOutcome(ResultCode: LongInt; ResultText: PAnsiChar): TZepraOutcome;
var
  I: Integer;
  Text: AnsiString;
begin
  if ResultCode = 1 then
  begin
    Result := zoComplete;
    Exit;
  end;
  Result := zoNotSent;
  Text := BytesAt(ResultText, 0, ByteLength(ResultText));
  for I := Low(SendUnknownTexts) to High(SendUnknownTexts) do
    if Text = SendUnknownTexts[I] then
      Result := zoUnknown;
end;

function ZepraEdiRecvOutcome(ResultCode: LongInt): TZepraOutcome;
begin
  if ResultCode = 1 then
    Result := zoComplete
  else
    Result := zoNotSent;
end;

end.
