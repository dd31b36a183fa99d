{ example.dpr: a CRC and one approval request with the zepra unit.
  Delphi: add zepra.pas to the project. Free Pascal: fpc -Mdelphi -Fl<library dir> example.dpr
  Run: example [host [port]]   (the approval host or simulator; 127.0.0.1 9100 by default) }
program example;

{$APPTYPE CONSOLE}

uses
  SysUtils, zepra;

var
  Host: AnsiString;
  Port: Integer;
  HexText: array[0..18] of AnsiChar;
  High, Low: Byte;
  Request: AnsiString;
  Reply: array[0..ZepraReplyBufferSize - 1] of AnsiChar;
begin
  { make_CRC packs the hex digits of "123456789" in place and gives their CRC-16. }
  HexText := '313233343536373839';
  make_CRC(High, Low, @HexText[0], 9);
  WriteLn(Format('CRC %.2X%.2X', [High, Low]));             { 31C3 }
  WriteLn('Check_CRC ', Check_CRC(High, Low, @HexText[0], 9)); { 0 }

  { One approval request; the reply buffer holds 1025 bytes and starts cleared. }
  Host := '127.0.0.1';
  Port := 9100;
  if ParamCount >= 1 then Host := AnsiString(ParamStr(1));
  if ParamCount >= 2 then Port := StrToInt(ParamStr(2));
  Request := '1' + StringOfChar('0', 41) + 'approval request';
  FillChar(Reply, SizeOf(Reply), 0);
  if DataProcess(PAnsiChar(Host), Port, PAnsiChar(Request), @Reply[0]) = 1 then
    WriteLn('reply: ', PAnsiChar(@Reply[0]))
  else
  begin
    { A request beginning with '1' gets a 512-byte failure record: the reply code at
      offset 44, the text at offset 60. }
    WriteLn('failed: ', Copy(PAnsiChar(@Reply[44]), 1, 4), ' ', PAnsiChar(@Reply[60]));
    if ZepraDataProcessOutcome(0, PAnsiChar(Request), @Reply[0]) = zoNotSent then
      WriteLn('outcome: not sent, safe to retry')
    else
      WriteLn('outcome: unknown, reverse or inquire');
    ExitCode := 1;
  end;
end.
