// What every window of the room knows: my hand's step, the hands of the users in the room, and
// what the window tells its user.
var HandsButton: TButton;
    // The running room's view is up: steps that come in while the room is being prepared are
    // told once it runs.
    HandsShown: boolean;
    // The ids of the users whose hand was up when the window last told, each between "|".
    HandsKnown: string;

function HandsKey(u: TUser): string;
begin
  result := '|' + IntToStr(u.ID) + '|';
end;

procedure HandsCaption();
begin
  if me.hand then
    HandsButton.Caption := Lang.Get('hands_lower')
  else
    HandsButton.Caption := Lang.Get('hands_raise');
end;

// The window's user raises or lowers the hand: one step, which the serving side takes from the
// hand's owner only.
procedure HandsToggle(Sender: TObject);
begin
  me.hand(not me.hand, true);
  HandsCaption();
end;

// Who raised or lowered a hand since the window last told.
procedure HandsTell();
var i: integer;
    u: TUser;
    known, told: string;
begin
  if not HandsShown then
    exit;
  known := '|';
  told := '';
  for i := 0 to self.countUsers - 1 do begin
    u := self.Users(i);
    // My own hand is the one my window holds (me): the user knows it.
    if u.ID = me.ID then
      continue;
    if u.hand then
      known := known + IntToStr(u.ID) + '|';
    if u.hand = (pos(HandsKey(u), HandsKnown) > 0) then
      continue;
    if told <> '' then
      told := told + '. ';
    if u.hand then
      told := told + u.Name + ' ' + Lang.Get('hands_raised')
    else
      told := told + u.Name + ' ' + Lang.Get('hands_lowered');
  end;
  HandsKnown := known;
  HandsCaption();
  if told <> '' then
    self.announcement(told);
end;

// The menu item: whose hands are up, mine first, then the others' in the order they entered.
procedure HandsWho(Sender: TObject);
var i: integer;
    u: TUser;
    names: string;
begin
  names := '';
  if me.hand then
    names := Lang.Get('hands_mine');
  for i := 0 to self.countUsers - 1 do begin
    u := self.Users(i);
    if (u.ID = me.ID) or not u.hand then
      continue;
    if names <> '' then
      names := names + ', ';
    names := names + u.Name;
  end;
  if names = '' then
    self.announcement('hands_none')
  else
    self.announcement(Lang.Get('hands_up') + ' ' + names);
end;

procedure HandsView();
begin
  // The window's own control: the window clears it with the room's view.
  HandsButton := self.addButton('hands_raise');
  HandsButton.onClick := @HandsToggle;
  HandsCaption();
  self.Menu.addItem('hands_who', 'ctrl+h').onClick := @HandsWho;
  self.Menu.addItem('close', 'esc', true).onClick := procedure(sender) begin self.close(); end;
  HandsShown := true;
  HandsKnown := '|';
  HandsTell();
end;
