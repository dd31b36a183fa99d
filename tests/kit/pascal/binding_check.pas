{ binding_check.pas: the Pascal unit compiled with Free Pascal (-Mdelphi) into a program
  that calls libzepra.so, its outcome helpers included. Exit code 0 when every check
  passed. }
program binding_check;

uses
  Sockets, zepra;

var
  Failures: Integer = 0;

procedure Expect(Condition: Boolean; const What: string);
begin
  if not Condition then
  begin
    Inc(Failures);
    WriteLn('FAILED: ', What);
  end;
end;

procedure CheckCodes;
var
  HexText: array[0..18] of AnsiChar;
  Message: array[0..5] of AnsiChar;
  Lrc: array[0..1] of AnsiChar;
  High, Low, Swapped: Byte;
begin
  HexText := '313233343536373839';
  High := 0;
  Low := 0;
  Expect(make_CRC(High, Low, @HexText[0], 9) = 0, 'make_CRC result');
  Expect((High = $31) and (Low = $C3), 'make_CRC gives 31 C3');
  Expect(Copy(HexText, 1, 9) = '123456789', 'make_CRC packs over the text');
  Expect(Check_CRC(High, Low, @HexText[0], 9) = 0, 'Check_CRC match');
  Swapped := Low;
  Expect(Check_CRC(Swapped, High, @HexText[0], 9) = -1, 'Check_CRC mismatch');

  Message[0] := #$02; Message[1] := '1'; Message[2] := '2'; Message[3] := '3';
  Message[4] := #$03; Message[5] := #0;
  FillChar(Lrc, SizeOf(Lrc), $FF);
  Expect(Check_LRC(@Message[0], 4, @Lrc[0]) = 1, 'Check_LRC result');
  Expect((Lrc[0] = '3') and (Lrc[1] = #0), 'Check_LRC gives 33 00');
end;

procedure Hangul;
var
  Source: array[0..2] of AnsiChar;
  Target: array[0..ZepraHcdcvFieldSize - 1] of AnsiChar;
begin
  Source[0] := #$B0; Source[1] := #$A1; Source[2] := 'A';  { the syllable GA, then A }
  FillChar(Target, SizeOf(Target), $FF);
  Expect(Hcdcv(ZepraToJohab, @Source[0], @Target[0], 3) = 0, 'Hcdcv result');
  Expect(PAnsiChar(@Target[0]) = '886141', 'Hcdcv hex text');
  Expect(Target[ZepraHcdcvFieldSize - 1] = #0, 'Hcdcv clears its 128-byte field');
end;

procedure Track;
var
  Clear, Scrambled, Restored: array[0..ZepraTrackSize - 1] of AnsiChar;
  Text: AnsiString;
begin
  Text := '1234567890123456=2512' + StringOfChar('1', 19);
  Move(Text[1], Clear[0], ZepraTrackSize);
  Expect(cryptCard(ZepraScramble, 42, @Clear[0], @Scrambled[0]) = ZepraCryptDone,
    'cryptCard scrambles');
  Expect(Scrambled[16] = '=', 'cryptCard keeps the separator');
  Expect(cryptCard(ZepraUnscramble, 42, @Scrambled[0], @Restored[0]) = ZepraCryptDone,
    'cryptCard unscrambles');
  Expect(CompareByte(Clear, Restored, ZepraTrackSize) = 0, 'cryptCard round trip');
  Expect(cryptCard(0, 42, @Clear[0], @Restored[0]) = ZepraCryptBadMode, 'cryptCard mode 0');
  Clear[0] := 'G';  { not a hex digit }
  Expect(cryptCard(ZepraScramble, 42, @Clear[0], @Scrambled[0]) = ZepraCryptBadCharacter,
    'cryptCard refuses a G in the account');
end;

{ A 600-byte buffer: Text at Offset over a 512-byte record of zeros, host bytes after. }
function Buffer(const Text: AnsiString; Offset: Integer): AnsiString;
begin
  Result := StringOfChar('0', 512) + 'host bytes' + StringOfChar(#0, 78);
  Move(Text[1], Result[Offset + 1], System.Length(Text));
end;

procedure Outcomes;
begin
  Expect(ZepraDataProcessOutcome(1, '1', PAnsiChar(Buffer('REPLY', 0))) = zoComplete,
    'DataProcess 1: complete');
  Expect(ZepraDataProcessOutcome(0, '1', PAnsiChar(Buffer('XX04', 44))) = zoNotSent,
    'DataProcess XX04: not sent');
  Expect(ZepraDataProcessOutcome(0, '2', PAnsiChar(Buffer('XX07', 44))) = zoUnknown,
    'DataProcess XX07: unknown');
  Expect(ZepraDataProcessOutcome(0, '30', PAnsiChar(Buffer('XX01', 75))) = zoNotSent,
    'DataProcess "30": the code at 75');
  Expect(ZepraDataProcessOutcome(0, '30', PAnsiChar(Buffer('XX01', 44))) = zoUnknown,
    'DataProcess "30": not the code at 44');
  Expect(ZepraDataProcessOutcome(0, '9', PAnsiChar(Buffer('Socket Start Error.', 0))) =
    zoNotSent, 'DataProcess text alone: not sent');
  Expect(ZepraDataProcessOutcome(0, '9', PAnsiChar(Buffer('Host ACK Send Error.', 0))) =
    zoUnknown, 'DataProcess text over a reply: unknown');
  Expect(ZepraWDataProcessOutcome(0, 'Host Send Error') = zoNotSent,
    'wDataProcess Host Send Error: not sent');
  Expect(ZepraWDataProcessOutcome(0, 'RECV_DATA ERROR') = zoUnknown,
    'wDataProcess RECV_DATA ERROR: unknown');
  Expect(ZepraEdiSendOutcome(0, 'WAIT FT12 ERROR') = zoNotSent, 'EDI send before FT03');
  Expect(ZepraEdiSendOutcome(0, 'WAIT FT13 ERROR') = zoUnknown, 'EDI send after FT03');
  Expect(ZepraEdiSendOutcome(0, #$C0#$FC#$B9#$AE) = zoNotSent, 'EDI send refused by the host');
  Expect((ZepraEdiRecvOutcome(0) = zoNotSent) and (ZepraEdiRecvOutcome(1) = zoComplete),
    'EDI receive');
  Expect(Ord(zoUnknown) = 2, 'outcome values are the zepra exit statuses');
end;

{ A missing settlement file with a Korean name (UTF-8 here): the whole file open text
  fits, because the buffer is sized by the path's bytes. A listening socket completes the
  library's connection without an accept. }
procedure KoreanPath;
var
  Listener: LongInt;
  Address: TInetSockAddr;
  AddressLength: TSockLen;
  Path: AnsiString;
  ResultText: array of AnsiChar;
begin
  Listener := fpSocket(AF_INET, SOCK_STREAM, 0);
  FillChar(Address, SizeOf(Address), 0);
  Address.sin_family := AF_INET;
  Address.sin_addr := StrToNetAddr('127.0.0.1');
  AddressLength := SizeOf(Address);
  Expect((fpBind(Listener, @Address, SizeOf(Address)) = 0) and (fpListen(Listener, 4) = 0) and
    (fpGetSockName(Listener, @Address, @AddressLength) = 0), 'a listening socket');
  Path := '/tmp/정산파일정산파일정산파일정산파일.dat';
  SetLength(ResultText, ZepraResultTextSize(PAnsiChar(Path)));
  FillChar(ResultText[0], System.Length(ResultText), 0);
  Expect(EDISendDataProcess('127.0.0.1', NToHs(Address.sin_port), 'STORE00042',
    PAnsiChar(Path), 'E  20261222', @ResultText[0]) = 0, 'EDISendDataProcess fails');
  Expect(PAnsiChar(@ResultText[0]) = 'File Open Error(' + Path + ')',
    'the whole file open text of a Korean path');
  Expect(ZepraEdiSendOutcome(0, @ResultText[0]) = zoNotSent, 'a missing file is not sent');
  CloseSocket(Listener);
end;

procedure Approval;
var
  Request: AnsiString;
  Reply: array[0..ZepraReplyBufferSize - 1] of AnsiChar;
begin
  { No host: an address that is not a dotted IPv4 address never connects. }
  Request := '1' + StringOfChar('0', 41) + 'AMOUNT=1000';
  FillChar(Reply, SizeOf(Reply), 0);
  Expect(DataProcess('no-such-host', 9100, PAnsiChar(Request), @Reply[0]) = 0,
    'DataProcess fails without a host');
  Expect(CompareByte(Reply[0], Request[1], 42) = 0, 'failure record echoes the request');
  Expect(Copy(PAnsiChar(@Reply[44]), 1, 4) = 'XX03', 'failure record reply code');
  Expect(PAnsiChar(@Reply[60]) = 'Open Socket Error.', 'failure record text');
end;

begin
  CheckCodes;
  Hangul;
  Track;
  Approval;
  Outcomes;
  KoreanPath;
  if Failures = 0 then
    WriteLn('all checks passed')
  else
    WriteLn(Failures, ' checks failed');
  Halt(Ord(Failures <> 0));
end.
