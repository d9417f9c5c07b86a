// The main window when a newer client exists: the update or a later one, and the way out of the
// account. The interface's data arriving means the service answered: sign in again.
var
  notice: TLabel;
  toolbar: TContainer;
  update, later: TButton;

procedure OnUpdate(Sender: TObject);
begin
  update.enabled := false;
  self.applicationUpdate();
end;

procedure OnLater(Sender: TObject);
begin
  self.Close();
end;

procedure OnLogout(Sender: TObject);
begin
  self.Logout();
end;

procedure OnData(Sender: TObject);
begin
  self.login(userName());
end;

procedure OnShow(Sender: TObject);
begin
  update.setFocus();
  notice.Announcement('', 1500 shl 16);
end;

// The interface's own store: the loop ends with the screen, when the store is emptied.
self.audio.Flags := LOOP_STEREO;
self.audio[SND_UPDATER].play();
self.Title := 'title';
self.FlexDirection := fdColumn;
self.JustifyContent := jcCenter;
self.AlignItems := alCenter;
notice := self.addLabel('update_exists', true);
notice.FlexGrow := 1;
notice.MinHeight := 50;
toolbar := self.addPanel('toolbar', true);
toolbar.FlexDirection := fdRow;
toolbar.JustifyContent := jcSpaceAround;
update := toolbar.addButton('update');
update.onClick := @OnUpdate;
later := toolbar.addButton('later');
later.Cancel := true;
later.onClick := @OnLater;
self.Menu.addItem('logout', 'shift+esc').onClick := @OnLogout;
self.OnData := @OnData;
self.OnShow := @OnShow;
