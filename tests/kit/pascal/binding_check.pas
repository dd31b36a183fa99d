{ binding_check.pas: the Pascal unit compiled with Free Pascal (-Mdelphi) into a program
  that calls libzepra.so. Exit code 0 when every check passed. }
program binding_check;

uses
  zepra;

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

begin
  CheckCodes;
  if Failures = 0 then
    WriteLn('all checks passed')
  else
    WriteLn(Failures, ' checks failed');
  Halt(Ord(Failures <> 0));
end.
