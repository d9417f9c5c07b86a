// The main window without the service: the dialogs whose packages the cache holds, the way back
// online, and the window's own keys.
var
  games, development, radio, history: TButton;
  radioParams: variant;

procedure OnGames(Sender: TObject);
begin
  self.startdialog('startgame');
end;

procedure OnDevelopment(Sender: TObject);
begin
  self.startdialog('development');
end;

procedure OnRadio(Sender: TObject);
begin
  self.startdialog('radio', radioParams);
end;

procedure OnChangeHistory(Sender: TObject);
begin
  self.startdialog('changehistory');
end;

procedure OnOnline(Sender: TObject);
begin
  conf.init.offline := false;
  conf.save();
end;

procedure OnHide(Sender: TObject);
begin
  self.Home();
end;

procedure OnQuit(Sender: TObject);
begin
  self.Close();
end;

gAudio[SND_AUTHORIZE].Stop();
gAudio[SND_OFFLINE].play();
self.Title := 'title';
self.Subtitle := 'offline';
self.FlexDirection := fdColumn;
self.JustifyContent := jcCenter;
self.AlignItems := alCenter;

if not conf.get('radio').paramexists('last') then
  conf.radio.addlocalparam('last', cpStr, '');
conf.load();
// An empty station is no parameter: the dialog's key is then the one of no parameters.
if conf.radio.last <> '' then
  radioParams := [conf.radio.last]
else
  radioParams := [];

games := self.addButton('games', self.cachedialogexists('startgame'));
games.onClick := @OnGames;
if conf.development.enabled then begin
  development := self.addButton('development', self.cachedialogexists('development'));
  development.onClick := @OnDevelopment;
end;
radio := self.addButton('radio', self.cachedialogexists('radio', true, radioParams));
radio.onClick := @OnRadio;
history := self.addButton('change_history', self.cachedialogexists('changehistory'));
history.onClick := @OnChangeHistory;

self.Menu.addItem('online', 'shift+esc').onClick := @OnOnline;
if platform.isMultiWin then
  self.Menu.addItem('hide', 'esc').onClick := @OnHide;
self.Menu.addItem('quit', 'ctrl+q').onClick := @OnQuit;
