{ Test helper: converts a dialog in text form into a component resource file
  with Free Pascal's own streaming (ObjectTextToResource), an independent
  writer to compare ours with. Usage: convert TEXT_FILE RESOURCE_FILE }
program fpc_convert;
{$mode objfpc}{$H+}
uses Classes, SysUtils;
var
  Source, Target: TFileStream;
begin
  Source := TFileStream.Create(ParamStr(1), fmOpenRead);
  Target := TFileStream.Create(ParamStr(2), fmCreate);
  try
    ObjectTextToResource(Source, Target);
  finally
    Target.Free;
    Source.Free;
  end;
end.
