// The main window while it signs in: one label that says what is awaited, and the way out.
var
  waiting: TLabel;
  cancel: TButton;

// The outside sign-in tells of each poll through this; an empty text repeats the label.
function announceInfo(s: string): boolean;
begin
  waiting.Announcement(s);
  result := true;
end;

procedure OnCancel(Sender: TObject);
begin
  self.Close();
end;

procedure OnShow(Sender: TObject);
begin
  cancel.setFocus();
  waiting.Announcement('');
end;

if self.Title = '' then
  self.Title := 'title';
if (self.countParams > 0) and (VarToStr(self.params(0)) = 'altauth_wait') then
  self.Subtitle := 'authorize';
self.FlexDirection := fdColumn;
self.JustifyContent := jcCenter;
self.AlignItems := alCenter;
waiting := self.addLabel('please_wait', true);
if self.countParams > 0 then
  waiting.Caption := lang.get(VarToStr(self.params(0)));
cancel := self.addButton('cancel');
cancel.Cancel := true;
cancel.onClick := @OnCancel;
self.OnShow := @OnShow;
