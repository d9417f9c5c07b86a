// The community's main window as the room tests see it: friends, notifications, and a list of
// the rooms the service serves. Enter in the room number opens the room chosen in the list:
// a new one (the opener manages it) when the number is empty or 0, else the open room of that
// number; a number after "i" enters invisibly. The interface data lists the rooms, one
// "room=<kind>/<name>|<caption>" line each.
var
  friends, notifications, rooms: TListView;
  roomNumber: TTextEdit;

procedure OnOpenRoom(Sender: TObject);
var
  line, path, kind, name, number: string;
  id: integer;
begin
  if rooms.ItemIndex < 0 then
    exit;
  line := rooms.items[rooms.ItemIndex];
  path := copy(line, 1, pos('|', line) - 1);
  kind := copy(path, 1, pos('/', path) - 1);
  name := copy(path, pos('/', path) + 1, length(path));
  number := roomNumber.Text;
  if pos('i', number) = 1 then begin
    name := '^' + name;
    number := copy(number, 2, length(number));
  end;
  id := StrToIntDef(number, 0);
  if kind = 'rcha' then
    self.startchatroom(name, id)
  else if kind = 'rcus' then
    self.startcustomroom(name, id)
  else if kind = 'ruse' then
    self.startuserroom(name, id)
  else
    self.startgameroom(name, id);
end;

procedure ReadData(data: string);
var
  lines: TStringList;
  i: integer;
begin
  lines := TStringList.Create;
  lines.Text := data;
  for i := 0 to lines.Count - 1 do
    if pos('room=', lines[i]) = 1 then
      rooms.add(copy(lines[i], 6, length(lines[i])));
  lines.Free;
end;

// A main window kept from the last run shows at once, before the session has signed in, and
// nothing else signs it in: it does so itself, with the number its data named ("login=" line). A
// main window the sign-in brought has its session already.
procedure SignInFromCache(data: string);
var
  lines: TStringList;
  i: integer;
begin
  if self.Logged then
    exit;
  lines := TStringList.Create;
  lines.Text := data;
  for i := 0 to lines.Count - 1 do
    if (pos('login=', lines[i]) = 1) and (length(lines[i]) > 6) then
      self.login(copy(lines[i], 7, length(lines[i])));
  lines.Free;
end;

friends := TListView.Create(self, 'friends');
friends.Caption := Lang.Get('friends');
self.friendList(friends);
notifications := TListView.Create(self, 'notifications');
notifications.Caption := Lang.Get('notifications');
self.notificationList(notifications);
rooms := TListView.Create(self, 'rooms');
rooms.Caption := Lang.Get('rooms');
roomNumber := TTextEdit.Create(self, 'roomnumber');
roomNumber.Caption := Lang.Get('room_number');
roomNumber.OnReturnKeyPressed := @OnOpenRoom;
ReadData(self.Data);
SignInFromCache(self.Data);
rooms.ItemIndex := 0;
