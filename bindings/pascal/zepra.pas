{ zepra.pas: the ZEPRA card-payment library for Delphi and Free Pascal: ZEPRA.dll on
  Windows (stdcall), libzepra.so on Linux (cdecl, Free Pascal; link with -Fl<library dir>).
  Free Pascal: compile with -Mdelphi (the unit sets Delphi mode itself as well).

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
  ZepraResultTextMinimum = 33;    { EDI ResultText, and Length(FilePath) + 17 }

  { cryptCard modes and results; Hcdcv directions. }
  ZepraScramble = 1;
  ZepraUnscramble = 2;
  ZepraCryptDone = 0;
  ZepraCryptBadMode = -1;
  ZepraCryptBadIndex = -2;
  ZepraCryptNoSeparator = -3;
  ZepraToJohab = 0;
  ZepraToCp949 = 1;

type
  { The application's window handle (a form's Handle), owner of the serial message boxes:
    pointer-sized (Cardinal in Delphi for Win32, PtrUInt in Free Pascal). }
{$IFDEF FPC}
  TZepraWindow = PtrUInt;
{$ELSE}
  TZepraWindow = Cardinal;
{$ENDIF}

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
  into the 40-byte Target. 0 done, -1 bad mode, -2 bad index, -3 no '='. }
function cryptCard(Mode: LongInt; Index: LongInt; Source: PAnsiChar; Target: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'cryptCard';

{ Sends a settlement file. HeaderPrefix: 10 bytes; TransferSpec: 11 bytes; ResultText:
  at least 33 bytes and Length(FilePath) + 17. 1 or 0, the result text in ResultText. }
function EDISendDataProcess(HostAddress: PAnsiChar; HostPort: LongInt;
  HeaderPrefix: PAnsiChar; FilePath: PAnsiChar; TransferSpec: PAnsiChar;
  ResultText: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'EDISendDataProcess';

{ Fetches a settlement file and appends it to FilePath; arguments as EDISendDataProcess. }
function EDIRecvDataProcess(HostAddress: PAnsiChar; HostPort: LongInt;
  HeaderPrefix: PAnsiChar; FilePath: PAnsiChar; TransferSpec: PAnsiChar;
  ResultText: PAnsiChar): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external ZepraLibrary name 'EDIRecvDataProcess';

implementation

end.
