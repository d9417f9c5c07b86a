// What every window of the tally knows: what a participant may ask and its rule, the step that
// asks, and what the window tells its user. The serving side runs the same rule as its referee.
var TallyAsk: TConfigParam;
    TallyButton: TButton;
    TallyTold: integer;
    // The running room's view is up: steps that come in while the room is being prepared are
    // told once it runs.
    TallyShown: boolean;

const TallyOneMore = 1;
      TallyStartAgain = -1;

// One more, from anyone in the room; nought again, from the room's manager only.
procedure TallyAskQuery(changer: TCustomRoomChanger);
begin
  if changer.newVal = TallyOneMore then
    changer.allow := true
  else if changer.newVal <> TallyStartAgain then
    changer.Error := 'tally_one_at_a_time'
  else if changer.isManager then
    changer.allow := true
  else
    changer.Error := 'tally_manager_only';
end;

// The tally as it stands, when the user has not been told it yet.
procedure TallyTell();
begin
  if not TallyShown or (custom.count = TallyTold) then
    exit;
  TallyTold := custom.count;
  self.announcement('tally_is#' + IntToStr(custom.count));
end;

// A step of the room's data that asks the serving side for a change of the tally.
procedure TallyStep(ask: integer);
begin
  if not self.synchprepare then
    exit;
  custom.ask := ask;
  self.synchdone(true);
end;

procedure TallyAdd(Sender: TObject);
begin
  TallyStep(TallyOneMore);
end;

procedure TallyStartOver(Sender: TObject);
begin
  // The rule would refuse the step of anyone else: the window tells the user at once.
  if not self.isManager then begin
    self.announcement('tally_manager_only');
    exit;
  end;
  TallyStep(TallyStartAgain);
end;

procedure TallyView();
begin
  // The window's own control, its caption the package's text of its name: the window clears it
  // with the room's view.
  TallyButton := self.addButton('tally_add');
  TallyButton.onClick := @TallyAdd;
  self.Menu.addItem('tally_start_over', 'ctrl+n').onClick := @TallyStartOver;
  self.Menu.addItem('close', 'esc', true).onClick := procedure(sender) begin self.close(); end;
  TallyShown := true;
  TallyTold := -1;
  TallyTell();
end;
