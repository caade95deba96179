{ Reads and writes a dBase table through Free Pascal's TDbf, so that the
  tests can check our files against an engine nobody here wrote.
    tdbf_tool walk   <folder> <table> <index or ->
    tdbf_tool append <folder> <table> <GRUPPE> <NAME> <NOTES>
  walk prints one line per record: physical number, then every field.
  TDbf looks for the production index as "<table>.mdx" in lower case. }
program tdbf_tool;
{$mode objfpc}{$H+}
uses SysUtils, db, dbf, dbf_common;

type
  THandler = class
    procedure LanguageWarning(Sender: TDbf; var Action: TDbfLanguageAction);
  end;

{ Without a code page it knows, TDbf would open the table read-only; the
  bytes are OEM already, so take them as they are. }
procedure THandler.LanguageWarning(Sender: TDbf; var Action: TDbfLanguageAction);
begin
  Action := laForceOEM;
end;

var
  handler: THandler;
  t: TDbf;
  i: Integer;
  cmd: string;
begin
  cmd := ParamStr(1);
  handler := THandler.Create;
  t := TDbf.Create(nil);
  t.OnLanguageWarning := @handler.LanguageWarning;
  try
    t.FilePath := IncludeTrailingPathDelimiter(ParamStr(2));
    t.TableName := ParamStr(3);
    t.Exclusive := False;
    t.ReadOnly := cmd <> 'append';
    t.Open;
    if cmd = 'walk' then
    begin
      if ParamStr(4) <> '-' then
        t.IndexName := ParamStr(4);
      t.First;
      while not t.EOF do
      begin
        Write(t.PhysicalRecNo);
        for i := 0 to t.FieldCount - 1 do
          Write(#9, StringReplace(t.Fields[i].AsString, #13#10, '\n', [rfReplaceAll]));
        Writeln;
        t.Next;
      end;
    end
    else if cmd = 'append' then
    begin
      t.Append;
      t.FieldByName('GRUPPE').AsString := ParamStr(4);
      t.FieldByName('NAME').AsString := ParamStr(5);
      t.FieldByName('NOTES').AsString := ParamStr(6);
      t.Post;
    end;
    t.Close;
  finally
    t.Free;
    handler.Free;
  end;
end.
